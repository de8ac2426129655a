/*
 * Ties the update check to the running application: an installation first shows the restart entry,
 * then starts a watcher on the data folder, handing it the actions that stop the local host,
 * relaunch and exit.
 */
#include "updater/app_check.h"

#include <unistd.h>

#include "localhost/local_host.h"
#include "shell/exit.h"
#include "updater/entry_points.h"
#include "updater/feed_check.h"
#include "updater/menu_states.h"

namespace orvane::updater {

RestartActions application_restart_actions(const webview::App& app, const UpdaterTools& tools) {
  // The closures hold copies of `app`, and the process id is read here, so they stay usable after
  // this call returns.
  return {
      .stop_local_host = [app] { localhost::stop_local_host(app); },
      .executable_path = tools.executable_path,
      .relaunch_command = [pid = static_cast<int>(::getpid())](
                              const std::string& bundle) { return os::running_platform().relaunch(bundle, pid); },
      .exit_application = [app] { shell::exit_application(app); },
  };
}

std::string check_for_update(const webview::App& app, const std::string& data_dir, const UpdaterTools& tools) {
  // Captures by reference, so this callback is valid only until the call returns.
  return check_for_update(data_dir, tools, [&](const std::string& version) {
    show_update_ready(app, version);
    start_restart_watcher(data_dir, application_restart_actions(app, tools));
  });
}

void request_restart(const webview::App& app) {
  auto data_dir = app.app_data_dir();
  if (data_dir) (void)write_restart_request(*data_dir);
}

}  // namespace orvane::updater
