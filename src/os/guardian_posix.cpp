#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/cloexec.h"
#include "os/error.h"
#include "os/exec_plan.h"
#include "os/fd_passing.h"
#include "os/guardian.h"
#include "os/guardian_process.h"
#include "os/guardian_protocol.h"
#include "os/loopback_twin.h"

namespace orvane::os {
namespace {

using namespace guardian_protocol;

// Far more than the reader needs to take a report already sent, on a machine under load.
constexpr std::chrono::milliseconds kTwinReportWait{1000};

void append_text(std::string& texts, const std::string& text) {
  texts += text;
  texts.push_back('\0');
}

// One report, and the descriptor beside it when there is one; false at the end of the stream.
bool receive_report(int socket, Report& report, Fd& passed) {
  Received received = receive_with_fds(socket, &report, sizeof report);
  if (received.fd_count > 0) passed = Fd(received.fds[0]);
  for (size_t i = 1; i < received.fd_count; ++i) ::close(received.fds[i]);
  return received.bytes == static_cast<ssize_t>(sizeof report);
}

}  // namespace

Result<std::shared_ptr<Guardian>> Guardian::start(GuardianOptions options) {
  int ends[2];
  if (open_socket_pair(AF_UNIX, SOCK_SEQPACKET, ends) != 0) return last_syscall_failure("socketpair");
  Fd ours(ends[0]);
  Fd theirs(ends[1]);
  const int64_t grace_ms = options.grace.count();
  pid_t intermediate = ::fork();
  if (intermediate < 0) return last_syscall_failure("fork");
  if (intermediate == 0) {
    // The guardian is the intermediate's child, so nobody has to wait for it: it ends on
    // its own once its work is done, and the system reaps it.
    ::close(ours.get());
    pid_t guardian = ::fork();
    if (guardian != 0) ::_exit(guardian < 0 ? 1 : 0);
    run_guardian(theirs.get(), grace_ms);
  }
  theirs.reset();
  return std::shared_ptr<Guardian>(new Guardian(std::move(ours), intermediate));
}

Guardian::Guardian(Fd socket, pid_t intermediate) : socket_(std::move(socket)) {
  // The intermediate ends once it has forked the guardian, and the reader reaps it: waited
  // for here, the two forks would hold the caller at start, while both cores are busy.
  // An intermediate whose fork failed ends with the last copy of the guardian's end, so the
  // reader then finds the socket closed and reports the guardian gone.
  reader_ = std::thread([this, intermediate] {
    (void)os::wait_for(intermediate);
    read_reports();
  });
}

Guardian::~Guardian() {
  // Ends the reader's receive as well as the guardian's.
  ::shutdown(socket_.get(), SHUT_RDWR);
  reader_.join();
}

void Guardian::read_reports() {
  while (true) {
    Report report;
    Fd passed;
    bool received = receive_report(socket_.get(), report, passed);
    std::lock_guard lock(mutex_);
    if (!received) {
      connection_lost_ = true;
      // The trees of a guardian that is gone are being ended, and the window has left
      // them: their ports on ::1 are let go at once, so the host started next under a new
      // guardian can take the same port again.
      for (auto& [pid, started] : children_) started.twins.clear();
      changed_.notify_all();
      return;
    }
    if (report.kind == Kind::spawned) {
      if (report.pid > 0) children_[report.pid].binds_watched = (report.value & kBindsWatched) != 0;
      reply_ = {report.pid,
                report.pid > 0 ? ExecFailure{} : ExecFailure{report.value, static_cast<ExecStep>(report.error)}};
    } else if (report.kind == Kind::exited) {
      auto found = children_.find(report.pid);
      if (found != children_.end() && !found->second.awaited) {
        children_.erase(found);
      } else {
        children_[report.pid].status = report.value;
      }
    } else if (report.kind == Kind::twin) {
      Started& started = children_[report.pid];
      const auto port = static_cast<uint16_t>(report.value);
      if (port == 0) {
        started.binds_watched = false;
      } else if (report.error != 0) {
        started.taken.insert(port);
      } else {
        started.twins[port] = std::move(passed);
      }
    }
    changed_.notify_all();
  }
}

Result<Child> Guardian::spawn(const SpawnOptions& options) {
  ExecTexts prepared(options);
  SpawnRequest request;
  request.flags = (options.new_process_group ? kNewProcessGroup : 0) |
                  (options.program.find('/') == std::string::npos ? kSearchPath : 0) |
                  (options.hold_ipv6_twins ? kHoldIpv6Twins : 0);
  std::string texts;
  for (const std::string& argument : prepared.arguments()) append_text(texts, argument);
  for (const std::string& variable : prepared.environment()) append_text(texts, variable);
  append_text(texts, options.working_dir);
  request.argc = static_cast<uint32_t>(prepared.arguments().size());
  request.envc = static_cast<uint32_t>(prepared.environment().size());
  if (texts.size() > kMaxRequestBytes) return system_failure(E2BIG);
  request.text_bytes = static_cast<uint32_t>(texts.size());

  // The descriptors the child's streams come from; ours close once the request is sent.
  Child child;
  ChildStreams streams = TRY(open_child_streams(options, child));
  int passed[3];
  size_t passed_count = 0;
  for (int i = 0; i < 3; ++i) {
    if (streams.sources[i] < 0) continue;
    passed[passed_count++] = streams.sources[i];
    request.passed_streams |= 1u << i;
  }
  std::string datagram(reinterpret_cast<const char*>(&request), sizeof request);
  datagram += texts;

  std::lock_guard one_request(request_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (connection_lost_) return failure(kGuardianGone);
    reply_.reset();
  }
  if (send_with_fds(socket_.get(), datagram.data(), datagram.size(), passed, passed_count) < 0) {
    return last_syscall_failure("sendmsg");
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return reply_.has_value() || connection_lost_; });
  if (!reply_) return failure(kGuardianGone);
  auto [pid, reported] = *reply_;
  if (pid <= 0) return start_failure(reported, options.program, options.working_dir);
  child.pid = pid;
  child.owner = shared_from_this();
  return child;
}

void Guardian::forget(pid_t pid) {
  std::lock_guard lock(mutex_);
  auto found = children_.find(pid);
  if (found == children_.end()) return;
  if (found->second.status) {
    children_.erase(found);
  } else {
    found->second.awaited = false;
  }
}

Result<std::optional<int>> Guardian::claim(pid_t pid) {
  auto found = children_.find(pid);
  if (found == children_.end() || !found->second.awaited) return syscall_failure("waitpid", ECHILD);
  if (!found->second.status) {
    if (connection_lost_) return failure(kGuardianGone);
    return std::optional<int>();
  }
  int status = *found->second.status;
  children_.erase(found);
  return std::optional<int>(status);
}

bool Guardian::lost() {
  std::lock_guard lock(mutex_);
  return connection_lost_;
}

Result<Guardian::Twin> Guardian::hold_ipv6_twin(pid_t pid, uint16_t port) {
  std::unique_lock lock(mutex_);
  // The guardian reports a watched port before the tree's bind returns, so a port the tree
  // already uses has its report in the socket, and the reader takes it within moments.
  changed_.wait_for(lock, kTwinReportWait, [&] {
    auto found = children_.find(pid);
    return found == children_.end() || !found->second.binds_watched || found->second.twins.contains(port) ||
           found->second.taken.contains(port) || connection_lost_;
  });
  auto found = children_.find(pid);
  if (found == children_.end()) return syscall_failure("waitpid", ECHILD);
  Started& started = found->second;
  if (started.twins.contains(port)) return Twin::held;
  if (started.taken.contains(port)) return Twin::taken;
  if (started.binds_watched) return connection_lost_ ? failure(kGuardianGone) : Result<Twin>(Twin::pending);
  // Unwatched, the port has been visible since the tree bound it, and the twin may be gone
  // already; if it is, the window never goes there.
  int twin = bind_ipv6_loopback(port);
  if (twin < 0 && !without_ipv6_loopback(-twin)) {
    if (-twin != EADDRINUSE) return syscall_failure("bind", -twin);
    started.taken.insert(port);
    return Twin::taken;
  }
  started.twins[port] = Fd(twin >= 0 ? twin : -1);
  return Twin::held;
}

Result<std::optional<int>> Guardian::wait_for(pid_t pid, const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  Result<std::optional<int>> claimed = std::optional<int>();
  changed_.wait(lock, stop, [&] {
    claimed = claim(pid);
    return !claimed || claimed->has_value();
  });
  return claimed;
}

Result<int> Guardian::wait_for(pid_t pid) {
  std::optional<int> status = TRY(wait_for(pid, std::stop_token()));
  return *status;
}

Result<std::optional<int>> Guardian::try_wait(pid_t pid) {
  std::lock_guard lock(mutex_);
  return claim(pid);
}

}  // namespace orvane::os
