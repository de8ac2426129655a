#include "updater/restart.h"

#include <atomic>

#include "os/clock.h"
#include "os/files.h"
#include "os/spawn.h"
#include "os/thread.h"
#include "updater/app_bundle.h"

namespace orvane::updater {
namespace {

std::string request_path(const std::string& data_dir) { return os::join_path(data_dir, "restart-requested"); }

void relaunch_running_bundle(const RestartActions& actions) {
  auto executable = actions.executable_path();
  if (!executable) return;
  std::optional<std::string> bundle = find_app_bundle(*executable);
  if (!bundle) return;
  os::ToolCall call = actions.relaunch_command(*bundle);
  (void)os::spawn_detached({.program = call.program, .args = call.args});
}

}  // namespace

Status write_restart_request(const std::string& data_dir) {
  return os::write_file(request_path(data_dir), "1", 0666);
}

bool act_on_restart_request(const std::string& data_dir, const RestartActions& actions) {
  std::string request = request_path(data_dir);
  if (!os::exists(request)) return false;
  (void)os::remove_file(request);
  actions.stop_local_host();
  relaunch_running_bundle(actions);
  actions.exit_application();
  return true;
}

void restart_watcher(const std::string& data_dir, const RestartActions& actions) {
  while (true) {
    act_on_restart_request(data_dir, actions);
    os::sleep_full(actions.poll_interval);
  }
}

bool start_restart_watcher(std::string data_dir, RestartActions actions) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  os::spawn_detached_thread([data_dir = std::move(data_dir), actions = std::move(actions)] {
    restart_watcher(data_dir, actions);
  });
  return true;
}

}  // namespace orvane::updater
