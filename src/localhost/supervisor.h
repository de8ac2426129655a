#pragma once
// The supervisor thread: provision, start and wait for the local host, then hand the window
// over to it or write the failure into the launch screen. After the hand-off it watches the
// host, and brings the launch screen back and starts the host again when it stops.
#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"
#include "localhost/hand_off.h"
#include "localhost/launch_plan.h"
#include "localhost/provisioning.h"
#include "localhost/readiness.h"
#include "os/executable.h"
#include "webview/app.h"

namespace orvane::localhost {

/// When the supervisor stops restarting a local host that keeps stopping.
struct RestartLimit {
  int exits = 3;
  std::chrono::milliseconds within{60000};
};

/// "Orvane's local host stopped ({status}). Starting it again…"
std::string stopped_message(int raw_wait_status);
/// "Orvane's local host keeps stopping ({status}). See daemon.log in the app data folder."
std::string keeps_stopping_message(int raw_wait_status);

/// What tests vary; every default is the product's.
struct SupervisorOptions {
  /// The running executable's path, from which the resource folder is found when the
  /// shell's folder lacks "runtime-id.txt".
  std::function<Result<std::string>()> executable_path = os::current_executable_path;
  /// The build's version, handed to the local host.
  std::string app_version;
  SourceTree source_tree;
  ProvisioningTools tools;
  ReadinessTimings readiness;
  HandOffTimings hand_off;
  RestartLimit restarts;
  /// Told each time the window has been handed to a healthy local host.
  std::function<void()> handed_off = [] {};
  /// Asked when the local host has stopped: true when an installed update waits, in which
  /// case the app restarts into it instead of starting the old release's host again.
  std::function<bool()> update_waiting = [] { return false; };
  /// Asks for that restart, as the tray's update entry does.
  std::function<void()> restart_into_update = [] {};
};

/// "Orvane was updated. Restarting…"
inline constexpr const char* kRestartingIntoUpdate = "Orvane was updated. Restarting\u2026";

/// Finds the resources, plans and launches the local host, and waits until it is ready,
/// looking again whenever `port_file` (when given) sees "host.json" written.
/// Gives the hand-off address or the failure text for the launch screen.
Result<std::string> start_local_host(const webview::App& app, const std::string& data_dir,
                                     const SupervisorOptions& options, const std::stop_token& stop = {},
                                     os::FolderWatch* port_file = nullptr);

/// The supervisor worker's body: `start_local_host`, then `hand_off` with its outcome. A
/// host that was handed the window and then ends is reported on the launch screen with its
/// status and started again (an early end of such a restart counts as one more, and so does
/// the end of the guardian during any start, the first included); the limit's
/// number of ends within its time shows `keeps_stopping_message` instead, and the next try
/// waits for `retry_local_host`. A host that ends while an installed update waits is not
/// started again: the launch screen says `kRestartingIntoUpdate` and the app restarts into
/// the update. Runs until `stop`, a failure shown, or the local host is stopped by the
/// application.
void supervise(const webview::App& app, const std::string& data_dir, const SupervisorOptions& options,
               const std::stop_token& stop = {});

}  // namespace orvane::localhost
