#pragma once
// The supervisor thread: provision, start and wait for the local host, then report it ready
// or report why it is not. Once it is ready it watches the host, and reports its stop and
// starts it again. Whoever receives the reports decides what the user sees.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "localhost/launch_plan.h"
#include "localhost/local_host.h"
#include "localhost/provisioning.h"
#include "localhost/readiness.h"
#include "os/executable.h"
#include "os/folder_watch.h"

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

/// "Orvane was updated. Restarting…"
inline constexpr const char* kRestartingIntoUpdate = "Orvane was updated. Restarting\u2026";

/// A local host that was ready has stopped, and what the supervisor does next.
struct HostStopped {
  enum class Next {
    /// It is started again.
    restart,
    /// It stopped too often; the next try waits for `LocalHost::request_retry`.
    wait_for_retry,
    /// An installed update waits: the application restarts into it instead.
    restart_into_update,
  };
  /// Raw wait status (`kEndedWithGuardian` when its guardian ended first).
  int32_t status = 0;
  Next next = Next::restart;

  /// What the user is told: `stopped_message`, `keeps_stopping_message` or
  /// `kRestartingIntoUpdate`.
  std::string text() const;
};

/// Where the supervisor reports. Each call runs on the supervisor's thread and returns once
/// the report is shown, or dropped because `stop` was requested; the supervisor goes on after.
class OutcomeSink {
 public:
  /// The local host answers at `address`, the address the window is to be sent to.
  virtual void ready(const std::string& address, const std::stop_token& stop) = 0;
  /// A start failed, and supervision ends; `text` says why, for the user.
  virtual void failed(const std::string& text, const std::stop_token& stop) = 0;
  /// The host that was ready has stopped.
  virtual void stopped(const HostStopped& stopped, const std::stop_token& stop) = 0;

 protected:
  ~OutcomeSink() = default;
};

/// What tests vary; every default is the product's.
struct SupervisorOptions {
  /// The resource folder the toolkit names for the application, if any, looked in first.
  std::optional<std::string> shell_resource_dir;
  /// The running executable's path, from which the resource folder is found when the
  /// shell's folder lacks "runtime-id.txt".
  std::function<Result<std::string>()> executable_path = os::current_executable_path;
  /// The build's version, handed to the local host.
  std::string app_version;
  SourceTree source_tree;
  ProvisioningTools tools;
  ReadinessTimings readiness;
  RestartLimit restarts;
  /// Told each time a healthy local host has been reported ready.
  std::function<void()> handed_off = [] {};
  /// Asked when the local host has stopped: true when an installed update waits, in which
  /// case the app restarts into it instead of starting the old release's host again.
  std::function<bool()> update_waiting = [] { return false; };
  /// Asks for that restart, as the tray's update entry does.
  std::function<void()> restart_into_update = [] {};
};

/// Finds the resources, plans and launches the local host, recording it in `local_host`, and
/// waits until it is ready, looking again whenever `port_file` (when given) sees "host.json"
/// written. Gives the hand-off address or the failure text for the user.
Result<std::string> start_local_host(LocalHost& local_host, const std::string& data_dir,
                                     const SupervisorOptions& options, const std::stop_token& stop = {},
                                     os::FolderWatch* port_file = nullptr);

/// The supervisor worker's body: `start_local_host`, then `ready` or `failed` with its
/// outcome. A host that was ready and then ends is reported `stopped` with its status and
/// started again (an early end of such a restart counts as one more, and so does the end of
/// the guardian during any start, the first included); the limit's number of ends within
/// its time is reported as `wait_for_retry` instead, and the next try waits for
/// `LocalHost::request_retry`. A host that ends while an installed update waits is not
/// started again: it is reported as `restart_into_update` and the app restarts into the
/// update. Runs until `stop`, a failure reported, or the local host is stopped by the
/// application.
void supervise(LocalHost& local_host, OutcomeSink& outcomes, const std::string& data_dir,
               const SupervisorOptions& options, const std::stop_token& stop = {});

}  // namespace orvane::localhost
