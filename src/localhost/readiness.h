#pragma once
// Waits until the started local host answers its health check.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "localhost/local_host.h"
#include "os/clock.h"
#include "os/folder_watch.h"

namespace orvane::localhost {

inline constexpr const char* kCannotCheck = "Could not check the local host.";
inline constexpr const char* kDidNotStart = "Orvane's local host did not start. See daemon.log in the app data folder.";
inline constexpr const char* kWaitStopped = "The wait for the local host was stopped.";

struct ReadinessTimings {
  std::chrono::milliseconds pause{40};
  /// Counted from the recording of the process; exactly the limit is still within it.
  std::chrono::milliseconds limit{30000};
  std::chrono::milliseconds connect_limit{100};
  std::chrono::milliseconds receive_timeout{150};
};

/// The port of a "host.json" text: the member "port" as a JSON integer from 1 to 65535
/// written without fraction or exponent. Anything else is no port.
std::optional<uint16_t> port_from_host_json(std::string_view text);

/// The port that "host.json" in the data folder names, if it is a regular file of at most
/// 64 KiB naming one.
std::optional<uint16_t> read_host_port(const std::string& data_dir);

/// "Another program holds port {port} on ::1, where the window would look for Orvane's
/// local host first. Orvane did not open the window there."
std::string twin_taken_message(uint16_t port);

/// "http://localhost:{port}/desktop/onboarding"
std::string hand_off_address(uint16_t port);

/// "Orvane's local host exited ({status}). See daemon.log in the app data folder."
std::string exited_message(int raw_wait_status);

/// One health check: the port when 127.0.0.1 answers "HTTP/1.1 200 " in its first piece,
/// nothing when not ready. "host.json" counts only as a regular file of at most 64 KiB. A failure to set the receive
/// time-out or to send ends the wait.
Result<std::optional<uint16_t>> probe_health(const std::string& data_dir, const ReadinessTimings& timings = {});

/// A watch for "host.json" in the data folder, for `wait_until_ready`.
Result<os::FolderWatch> watch_port_file(const std::string& data_dir);

/// Polls the recorded process and probes its health every pause until it is ready (the
/// hand-off address; ready also requires that the port's listener is held by the recorded
/// process group, and that the same port on ::1 is held for the host by its guardian, or
/// fails with `twin_taken_message` when it cannot be), has exited, the limit has passed, or
/// `stop` is requested. With a `port_file` watch, which the caller keeps, a pause ends early
/// when "host.json" appears or is rewritten; without one it is slept out.
Result<std::string> wait_until_ready(LocalHost& local_host, const std::string& data_dir,
                                     os::MonotonicClock::time_point recorded_at, const ReadinessTimings& timings = {},
                                     const std::stop_token& stop = {}, os::FolderWatch* port_file = nullptr);

}  // namespace orvane::localhost
