#include "localhost/readiness.h"

#include <charconv>

#include "base/json_reader.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/folder_watch.h"
#include "os/socket.h"
#include "os/socket_owner.h"
#include "os/spawn.h"
#include "os/workers.h"

namespace orvane::localhost {
namespace {

constexpr std::string_view kReadyPrefix = "HTTP/1.1 200 ";
constexpr size_t kAnswerBytes = 128;
// Far above any port record; a larger file is not one.
constexpr size_t kHostJsonBytes = 64 * 1024;

// The recorded process leads its own group, so its id is the group's.
std::optional<pid_t> recorded_group(LocalHost& local_host) {
  return local_host.with_slot([](LocalHost::Slot& slot) -> std::optional<pid_t> {
    if (slot.broken || !slot.process) return std::nullopt;
    return slot.process->pid;
  });
}

// Only a listener held by the recorded host's own group may receive the window: another
// user can listen on a port that the host has left, and answer the health check.
bool answered_by_host(LocalHost& local_host, uint16_t port) {
  std::optional<pid_t> group = recorded_group(local_host);
  if (!group) return false;
  Result<bool> owned = os::loopback_listener_in_group(port, *group);
  return owned && *owned;
}

// The other loopback family of the port: without it held for the host, the window's first
// attempt could reach whoever binds [::1] there.
Result<os::Guardian::Twin> hold_twin(LocalHost& local_host, uint16_t port) {
  std::optional<LocalHostProcess> host =
      local_host.with_slot([](LocalHost::Slot& slot) { return slot.broken ? std::nullopt : slot.process; });
  if (!host || !host->owner) return failure(kCannotCheck);
  return host->owner->hold_ipv6_twin(host->pid, port);
}

std::string health_request(uint16_t port) {
  return "GET /api/health HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace

std::optional<uint16_t> port_from_host_json(std::string_view text) {
  Result<json::Value> document = json::parse_or_text(text);
  if (!document) return std::nullopt;
  const json::Value* port = document->member("port");
  if (port == nullptr || !port->is_number()) return std::nullopt;
  const json::Number& number = *port->as_number();
  if (!number.is_integer()) return std::nullopt;
  const std::string& digits = number.text;
  // Negative numbers start with '-', which from_chars into an unsigned type refuses; more
  // than five digits is above the range whatever they are.
  if (digits.size() > 5) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> read_host_port(const std::string& data_dir) {
  // Only a regular file of bounded size is read, so a FIFO or a link to a device there
  // cannot hold up the reader or exhaust memory.
  Result<std::string> host_json = os::read_regular_file(manifest::DataFolder(data_dir).host_json(), kHostJsonBytes);
  if (!host_json) return std::nullopt;
  return port_from_host_json(*host_json);
}

std::string twin_taken_message(uint16_t port) {
  return "Another program holds port " + std::to_string(port) +
         " on ::1, where the window would look for Orvane's local host first. Orvane did not open the window there.";
}

std::string hand_off_address(uint16_t port) {
  return "http://localhost:" + std::to_string(port) + "/desktop/onboarding";
}

std::string exited_message(int raw_wait_status) {
  return "Orvane's local host exited (" + os::describe_wait_status(raw_wait_status) +
         "). See daemon.log in the app data folder.";
}

Result<std::optional<uint16_t>> probe_health(const std::string& data_dir, const ReadinessTimings& timings) {
  const std::optional<uint16_t> not_ready;
  // Read anew on every pass: the local host may write its port late or change it.
  std::optional<uint16_t> port = read_host_port(data_dir);
  if (!port) return not_ready;

  Result<os::Fd> connection = os::connect_tcp("127.0.0.1", *port, timings.connect_limit);
  if (!connection) return not_ready;
  TRY(os::set_receive_timeout(*connection, timings.receive_timeout));
  TRY(os::send_all(*connection, health_request(*port)));
  Result<std::string> answer = os::receive_once(*connection, kAnswerBytes);
  if (!answer || !answer->starts_with(kReadyPrefix)) return not_ready;
  return port;
}

Result<os::FolderWatch> watch_port_file(const std::string& data_dir) {
  return os::FolderWatch::open(data_dir, os::file_name(manifest::DataFolder(data_dir).host_json()));
}

Result<std::string> wait_until_ready(LocalHost& local_host, const std::string& data_dir,
                                     os::MonotonicClock::time_point recorded_at, const ReadinessTimings& timings,
                                     const std::stop_token& stop, os::FolderWatch* port_file) {
  while (true) {
    PollResult polled = poll_exit(local_host);
    if (polled.state == ExitPoll::broken) return failure(kCannotCheck);
    if (polled.state == ExitPoll::exited) return failure(exited_message(polled.status));

    std::optional<uint16_t> port = TRY(probe_health(data_dir, timings));
    if (port && answered_by_host(local_host, *port)) {
      os::Guardian::Twin twin = TRY(hold_twin(local_host, *port));
      if (twin == os::Guardian::Twin::held) return hand_off_address(*port);
      if (twin == os::Guardian::Twin::taken) return failure(twin_taken_message(*port));
    }

    if (os::MonotonicClock::now() - recorded_at > timings.limit) return failure(kDidNotStart);
    // The host answers as soon as it has written its port.
    if (port_file != nullptr) {
      (void)port_file->wait(timings.pause, stop);
      if (stop.stop_requested()) return failure(kWaitStopped);
    } else if (!os::sleep_unless_stopped(timings.pause, stop)) {
      return failure(kWaitStopped);
    }
  }
}

}  // namespace orvane::localhost
