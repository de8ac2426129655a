#pragma once
// The restart into an installed update: a request file, and a watcher that acts on it.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "os/platform.h"

namespace orvane::updater {

/// What the watcher does when a restart is requested. The program binds the local host,
/// the executable path and the application's exit; tests bind recorders and stand-ins.
struct RestartActions {
  std::function<void()> stop_local_host;
  std::function<Result<std::string>()> executable_path;
  /// The command that starts the bundle anew once this process has gone.
  std::function<os::ToolCall(const std::string& bundle)> relaunch_command;
  std::function<void()> exit_application;
  std::chrono::nanoseconds poll_interval = std::chrono::milliseconds(400);
};

/// Writes "restart-requested" holding "1" into the data folder.
Status write_restart_request(const std::string& data_dir);

/// One look at the data folder: when "restart-requested" is there, removes it, stops the
/// local host, starts the relaunch of the running bundle (when there is one) without
/// waiting for it, and asks the application to exit. True when it acted.
bool act_on_restart_request(const std::string& data_dir, const RestartActions& actions);

/// Polls for a restart request until it has acted on one or `stop` is requested.
void watch_for_restart_request(const std::string& data_dir, const RestartActions& actions, const std::stop_token& stop);

}  // namespace orvane::updater
