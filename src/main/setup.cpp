#include "main/setup.h"

#include "localhost/local_host.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/update_menu_item.h"
#include "updater/staging.h"

namespace orvane {

ProgramParts ProgramParts::from_settings(const manifest::BuildSettings& settings) {
  ProgramParts parts;
  parts.supervisor.app_version = settings.version;
  parts.supervisor.source_tree.root = settings.source_root;
  if (settings.self_update) {
    updater::UpdaterConfig config{
        .running_version = settings.version,
        .public_key = settings.updater_public_key,
        .default_feed_url = settings.default_feed_url,
    };
    parts.updates.emplace(std::move(config), shell::UpdateTimings{.first_delay = settings.first_update_check_delay});
  }
  return parts;
}

Status setup_application(const webview::App& app, const ProgramParts& parts) {
  app.check_main_thread();
  std::string data_dir = TRY(app.app_data_dir());
  TRY(os::create_dir_all(data_dir, 0777));
  // Owner only, whatever an earlier version or the user left: the folder holds the local
  // host's log and the updater's files.
  TRY(os::set_permissions(data_dir, 0700));
  // Before anything else: an installation this app did not live to finish leaves a whole
  // bundle in place again, and no update's leftovers stay on disk.
  updater::recover_update_staging(data_dir);
  const manifest::DataFolder data(data_dir);
  (void)os::remove_file(data.update_ready());
  (void)os::remove_file(data.restart_requested());

  app.manage(localhost::LocalHost{});
  if (parts.updates) app.manage(*parts.updates);
  if (parts.start_workers) {
    app.spawn_worker("supervisor", [weak = app.weak(), data_dir, options = parts.supervisor](std::stop_token stop) {
      // Bounded by the readiness limit, so holding the application meanwhile is fine.
      if (auto app = weak.lock()) localhost::supervise(*app, data_dir, options, stop);
    });
  }

  // The supervisor may be replacing the recorded runtime while this reads it; the swap is a
  // rename, so this sees the old identity, none, or the new one.
  shell::LaunchMode mode = shell::choose_launch_mode(app, data_dir);
  TRY(shell::create_main_window(app, mode));

  if (parts.start_workers) {
    app.spawn_worker("show fallback", [weak = app.weak(), delay = parts.show_fallback_delay](std::stop_token stop) {
      shell::delayed_show(weak, delay, stop);
    });
    // Started after the markers were removed: the check ends at once while an installed
    // update waits for a restart.
    if (parts.updates) {
      app.spawn_worker("background update check", [weak = app.weak(), data_dir](std::stop_token stop) {
        shell::background_update_checks(weak, data_dir, stop);
      });
    }
  }

  auto menu = shell::build_tray_menu(app);
  app.manage(shell::UpdateMenuItem{webview::MenuItem(app, "update")});
  TRY(shell::create_tray_icon(app, std::move(menu), webview::MenuItem(app, "check")));
  return ok();
}

}  // namespace orvane
