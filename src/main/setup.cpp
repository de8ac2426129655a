#include "main/setup.h"

#include "localhost/local_host.h"
#include "localhost/supervisor.h"
#include "os/files.h"
#include "os/thread.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/update_menu_item.h"
#include "updater/entry_points.h"

namespace orvane {

WorkerThreads WorkerThreads::defaults() {
  return {localhost::run_supervisor, [](webview::App app) { shell::delayed_show(std::move(app)); },
          updater::background_update_check};
}

Status setup_application(const webview::App& app, const WorkerThreads& workers) {
  ORVANE_TRY(std::string data_dir, app.app_data_dir());
  ORVANE_TRY_STATUS(os::create_dir_all(data_dir, 0777));
  // Owner only, whatever an earlier version or the user left: the folder holds the local
  // host's log and the updater's files.
  ORVANE_TRY_STATUS(os::set_permissions(data_dir, 0700));
  (void)os::remove_file(os::join_path(data_dir, "update-ready.json"));
  (void)os::remove_file(os::join_path(data_dir, "restart-requested"));

  app.manage(localhost::LocalHost{});
  os::spawn_detached_thread([app, data_dir, body = workers.supervisor] { body(app, data_dir); });

  // The supervisor may be replacing the recorded runtime while this reads it; the swap is a
  // rename, so this sees the old identity, none, or the new one.
  shell::LaunchMode mode = shell::choose_launch_mode(app, data_dir);
  ORVANE_TRY_STATUS(shell::create_main_window(app, mode));

  os::spawn_detached_thread([app, body = workers.show_fallback] { body(app); });
  // Started after the markers were removed: the check ends at once while an installed
  // update waits for a restart.
  os::spawn_detached_thread([app, data_dir, body = workers.update_check] { body(app, data_dir); });

  auto menu = shell::build_tray_menu(app);
  app.manage(shell::UpdateMenuItem{webview::MenuItem(app, "update")});
  ORVANE_TRY_STATUS(shell::create_tray_icon(app, std::move(menu), webview::MenuItem(app, "check")));
  return ok();
}

}  // namespace orvane
