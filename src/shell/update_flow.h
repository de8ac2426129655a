#pragma once
// What ties the self-updater to the running application: checks in the background and from
// the tray, the tray's update entry, and the restart into an installed update.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/thread_safety.h"
#include "localhost/local_host.h"
#include "updater/feed_check.h"
#include "updater/restart.h"
#include "updater/updater_config.h"
#include "webview/app.h"

namespace orvane::shell {

struct UpdateTimings {
  std::chrono::nanoseconds first_delay = std::chrono::seconds(8);
  std::chrono::nanoseconds interval = std::chrono::seconds(3600);
};

/// What an app that updates itself is built with.
struct UpdateSettings {
  updater::UpdaterConfig config;
  UpdateTimings timings;
};

/// The self-updater of a running application, which the program holds when the app updates
/// itself: without it no check runs and the tray offers none. Shared by the tray's checks
/// and the background checks, on threads of their own.
class UpdateFlow {
 public:
  /// The checks' tools run under `local_host`'s guardian, and an installed update is shown
  /// on `update_item`, the tray's update entry; `local_host` must outlive this.
  UpdateFlow(UpdateSettings settings, localhost::LocalHost& local_host, webview::MenuItem update_item)
      : config_(std::move(settings.config)),
        timings_(settings.timings),
        local_host_(local_host),
        update_item_(std::move(update_item)) {}
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;

  const updater::UpdaterConfig& config() const { return config_; }
  const UpdateTimings& timings() const { return timings_; }
  const webview::MenuItem& update_item() const { return update_item_; }

  /// One whole check. Checks of one application wait for each other (background and tray may
  /// ask at once, and they share the staging folder). An installation relabels the tray's
  /// update entry and starts the restart watcher, once per application. A `stop` requested
  /// meanwhile ends the check's running tool at once.
  updater::CheckOutcome check(const webview::App& app, const std::string& data_dir, const std::stop_token& stop = {},
                              updater::CheckTrigger trigger = updater::CheckTrigger::scheduled) EXCLUDES(check_mutex_);

 private:
  const updater::UpdaterConfig config_;
  const UpdateTimings timings_;
  localhost::LocalHost& local_host_;
  const webview::MenuItem update_item_;
  Mutex check_mutex_;
  bool watcher_started_ GUARDED_BY(check_mutex_) = false;
};

/// The watcher's actions on the running application: its local host, its exit, and the
/// relaunch of the bundle that holds `executable_path`'s answer under a watcher of its start.
updater::RestartActions application_restart_actions(const webview::App& app, localhost::LocalHost& local_host,
                                                    const updater::UpdaterConfig& config, const std::string& data_dir);

/// Relabels the tray's update entry "Restart to update to {version}" and enables it.
void show_update_ready(const webview::MenuItem& update_item, const std::string& version);

/// The check the tray's "Check for updates" starts: the entry reads "Checking…" and is
/// disabled meanwhile; the update entry shows the outcome unless an update was installed.
/// It ends early when `stop` is requested, as the application ends.
void menu_update_check(const webview::App& app, UpdateFlow& flow, const webview::MenuItem& check_item,
                       const std::stop_token& stop = {});

/// The background loop around `check`: waits `first_delay`, then checks every `interval`
/// until "update-ready.json" exists in the data folder, a check installs an update, or
/// `stop` is requested.
void run_background_checks(const std::string& data_dir, const UpdateTimings& timings,
                           const std::function<updater::CheckOutcome()>& check, const std::stop_token& stop);

/// Body of the background check worker.
void background_update_checks(const webview::WeakApp& app, UpdateFlow& flow, const std::string& data_dir,
                              const std::stop_token& stop);

/// What the tray's update entry reads when the restart could not be asked for.
inline constexpr std::string_view kRestartFailed = "Could not restart. Try again later";

/// The tray's update entry: writes "restart-requested" holding "1" into the data folder.
/// When that fails, the entry reads `kRestartFailed` and stays enabled, and "updates.log"
/// gets "restart to update failed: {reason}".
void request_restart(const webview::App& app, const webview::MenuItem& update_item);

}  // namespace orvane::shell
