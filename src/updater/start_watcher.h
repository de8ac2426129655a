#pragma once
// The watcher of an updated bundle's first start. The restart into an update starts it in
// place of the plain relaunch: a process of its own, outside the app that ends and the one
// that may crash. It starts the new version as its child and waits until the version
// proves that it starts; when the version ends before that, it puts the previous bundle
// back in one exchange, starts it, and logs why.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/platform.h"

namespace orvane::updater {

/// The first argument that makes the program this watcher instead of the app.
inline constexpr std::string_view kStartWatcherArgument = "--watch-update-start";

struct StartWatch {
  std::string data_dir;
  std::string bundle;
  /// The app that asked for the restart; the new version starts once it has gone.
  int old_pid = 0;
  /// How long the new version must stay up when it proves nothing sooner.
  std::chrono::milliseconds proving_time{20000};
  std::chrono::milliseconds poll_interval{50};
  std::function<Status(const std::string&, const std::string&)> exchange_paths = os::running_platform().exchange_paths;
  /// Starts a bundle once the given process has gone.
  os::ToolCall (*relaunch)(const std::string& bundle, int old_pid) = os::running_platform().relaunch;
};

/// How the app starts the watcher: `program` (the app's own file) with the watcher's
/// argument, the data folder, the bundle and the app's process id.
os::ToolCall start_watcher_call(const std::string& program, const std::string& data_dir, const std::string& bundle,
                                int old_pid);

/// The watch a command line asks for, when its first argument is the watcher's.
std::optional<StartWatch> start_watch_from_arguments(int argc, const char* const* argv);

/// The watcher's whole life; gives its exit code. Without an open trial of `bundle` it
/// only relaunches it.
int watch_update_start(const StartWatch& watch);

}  // namespace orvane::updater
