#include "main/setup.h"

#include "localhost/host_origin.h"
#include "localhost/local_host.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/guardian.h"
#include "shell/deep_links.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/update_menu_item.h"
#include "updater/staging.h"
#include "updater/update_trial.h"

namespace orvane {

ProgramParts ProgramParts::from_settings(const manifest::BuildSettings& settings) {
  ProgramParts parts;
  parts.supervisor.app_version = settings.version;
  parts.supervisor.source_tree.root = settings.source_root;
  if (settings.self_update) {
    updater::UpdaterConfig config{
        .running_version = settings.version,
        .public_keys = settings.updater_public_keys,
        .default_feed_url = settings.default_feed_url,
    };
    parts.updates.emplace(std::move(config), shell::UpdateTimings{.first_delay = settings.first_update_check_delay});
  }
  return parts;
}

namespace {

// The look of the launch screen, chosen before the supervisor may start provisioning, so a
// first start shows the cold look even when its unpacking ends before the window exists.
struct LaunchLook {
  shell::LaunchMode mode;
};

// An updated version proves that it starts once its window reaches a healthy local host; a
// host that stops while an installed update waits is followed by the restart into it.
void wire_update_trial(const webview::App& app, const std::string& data_dir, const std::string& running_version,
                       localhost::SupervisorOptions& supervisor) {
  supervisor.handed_off = [data_dir, running_version] { updater::confirm_update_started(data_dir, running_version); };
  supervisor.update_waiting = [data_dir] { return os::exists(manifest::DataFolder(data_dir).update_ready()); };
  supervisor.restart_into_update = [weak = app.weak()] {
    if (auto app = weak.lock()) shell::request_restart(*app);
  };
}

}  // namespace

Status prepare_application(const webview::App& app, const ProgramParts& parts) {
  std::string data_dir = TRY(app.app_data_dir());
  TRY(os::create_dir_all(data_dir, 0777));
  // Owner only, whatever an earlier version or the user left: the folder holds the local
  // host's log and the updater's files.
  TRY(os::set_permissions(data_dir, 0700));
  // Before anything else: an installation this app did not live to finish leaves a whole
  // bundle in place again, and no update's leftovers stay on disk.
  updater::recover_update_staging(data_dir);
  if (parts.updates) updater::settle_update_trial(data_dir, parts.updates->config().running_version);
  const manifest::DataFolder data(data_dir);
  (void)os::remove_file(data.update_ready());
  (void)os::remove_file(data.restart_requested());

  // One guardian owns every process the app starts for itself: the local host's tree,
  // provisioning's tar and cp, the updater's curl and tar.
  std::shared_ptr<os::Guardian> guardian = parts.guardian ? parts.guardian : TRY(os::Guardian::start());
  app.manage(localhost::LocalHost{guardian});
  app.manage(localhost::HostOrigin{});
  if (parts.updates) {
    updater::UpdaterConfig config = parts.updates->config();
    config.owner = guardian;
    app.manage(shell::UpdateFlow(std::move(config), parts.updates->timings()));
  }
  app.manage(LaunchLook{shell::choose_launch_mode(app, data_dir)});
  localhost::SupervisorOptions supervisor = parts.supervisor;
  if (parts.updates) wire_update_trial(app, data_dir, parts.updates->config().running_version, supervisor);
  if (parts.start_workers) {
    // The local host starts first of all: the window, the web engine and the tray come up
    // meanwhile, and none of them is needed before the host answers. Everything it uses is
    // in place: the data folder, a finished installation, the shared state.
    app.spawn_worker("supervisor", [weak = app.weak(), data_dir, options = supervisor](std::stop_token stop) {
      // It watches the local host for the whole run and returns once asked to stop, so
      // holding the application meanwhile keeps nothing alive past the loop's end.
      if (auto app = weak.lock()) localhost::supervise(*app, data_dir, options, stop);
    });
  }
  return ok();
}

Status setup_application(const webview::App& app, const ProgramParts& parts) {
  app.check_main_thread();
  std::string data_dir = TRY(app.app_data_dir());
  // Chosen by the prepare step, which the builder always runs first.
  std::shared_ptr<LaunchLook> look = app.try_state<LaunchLook>();
  if (!look) return failure("the launch screen's look was not chosen before setup");
  app.manage(shell::DeepLinks{});
  shell::deliver_links(app, parts.launch_arguments);
  TRY(shell::create_main_window(app, look->mode));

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

webview::AppBuilder program_builder(const ProgramParts& parts) {
  webview::AppBuilder builder;
  // The backend treats a failed setup as fatal: "Failed to setup app: " and the error go
  // to the standard error stream, and none of the exit handling runs.
  builder.on_second_instance(shell::on_second_instance)
      .prepare([parts](webview::App app) { return prepare_application(app, parts); })
      .setup([parts](webview::App app) { return setup_application(app, parts); })
      .on_window_event(shell::handle_window_event);
  return builder;
}

}  // namespace orvane
