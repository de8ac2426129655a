/*
 * Passes a restart request through a file in the data folder, whose presence alone counts. The
 * watcher polls for it and ends after acting once or when stopped. Acting starts the relaunch
 * before the application is asked to exit.
 */
#include "updater/restart.h"

#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/spawn.h"
#include "os/workers.h"
#include "updater/app_bundle.h"

namespace orvane::updater {
namespace {

std::string request_path(const std::string& data_dir) { return manifest::DataFolder(data_dir).restart_requested(); }

// Without an executable path, or a bundle found from it, nothing is started, yet the caller still
// asks the application to exit.
void relaunch_running_bundle(const RestartActions& actions) {
  auto executable = actions.executable_path();
  if (!executable) return;
  std::optional<std::string> bundle = find_app_bundle(*executable);
  if (!bundle) return;
  os::ToolCall call = actions.relaunch_command(*bundle);
  // A group of its own: what is sent to the app's group as it ends must not reach the
  // relaunch, which outlives the app.
  (void)os::spawn_detached({.program = call.program, .args = call.args, .new_process_group = true});
}

}  // namespace

Status write_restart_request(const std::string& data_dir) { return os::write_file(request_path(data_dir), "1", 0666); }

bool act_on_restart_request(const std::string& data_dir, const RestartActions& actions) {
  std::string request = request_path(data_dir);
  if (!os::exists(request)) return false;
  (void)os::remove_file(request);
  // The request is removed before this point so that the relaunched app does not find it and
  // restart again.
  actions.stop_local_host();
  relaunch_running_bundle(actions);
  actions.exit_application();
  return true;
}

void watch_for_restart_request(const std::string& data_dir, const RestartActions& actions,
                               const std::stop_token& stop) {
  while (!act_on_restart_request(data_dir, actions)) {
    if (!os::sleep_unless_stopped(actions.poll_interval, stop)) return;
  }
}

}  // namespace orvane::updater
