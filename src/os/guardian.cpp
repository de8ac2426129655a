#include "os/guardian.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "os/error.h"
#include "os/guardian_process.h"
#include "os/guardian_protocol.h"
#include "os/loopback_twin.h"

namespace orvane::os {
namespace {

using namespace guardian_protocol;

// Far more than the reader needs to take a report already sent, on a machine under load.
constexpr std::chrono::milliseconds kTwinReportWait{1000};

Result<Fd> open_null() {
  Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) return last_system_failure();
  return null_fd;
}

Result<std::pair<Fd, Fd>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return last_system_failure();
  return std::pair<Fd, Fd>{Fd(fds[0]), Fd(fds[1])};
}

void append_text(std::string& texts, const std::string& text) {
  texts += text;
  texts.push_back('\0');
}

Status send_request(int socket, const std::string& datagram, const std::vector<int>& fds) {
  iovec part{const_cast<char*>(datagram.data()), datagram.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
  msghdr message;
  std::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return last_system_failure();
  return ok();
}

}  // namespace

Result<std::shared_ptr<Guardian>> Guardian::start(GuardianOptions options) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return last_system_failure();
  Fd ours(ends[0]);
  Fd theirs(ends[1]);
  const int64_t grace_ms = options.grace.count();
  pid_t intermediate = ::fork();
  if (intermediate < 0) return last_system_failure();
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
  // for here, the two forks held the caller 8 to 11 ms at start, while both cores are busy.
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

// One report, and the descriptor beside it when there is one; false at the end of the stream.
bool receive_report(int socket, Report& report, Fd& passed) {
  iovec part{&report, sizeof report};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message;
  std::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (got > 0 && header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
    int fd;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    passed = Fd(fd);
  }
  return got == static_cast<ssize_t>(sizeof report);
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
      reply_ = {report.pid, report.pid > 0 ? 0 : report.value};
    } else if (report.kind == Kind::exited) {
      children_[report.pid].status = report.value;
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
  SpawnRequest request;
  request.flags = (options.new_process_group ? kNewProcessGroup : 0) |
                  (options.program.find('/') == std::string::npos ? kSearchPath : 0) |
                  (options.hold_ipv6_twins ? kHoldIpv6Twins : 0);
  std::string texts;
  append_text(texts, options.program);
  for (const std::string& arg : options.args) append_text(texts, arg);
  std::vector<std::string> environment = child_environment(options);
  for (const std::string& variable : environment) append_text(texts, variable);
  append_text(texts, options.working_dir);
  request.argc = static_cast<uint32_t>(1 + options.args.size());
  request.envc = static_cast<uint32_t>(environment.size());
  if (texts.size() > kMaxRequestBytes) return system_failure(E2BIG);
  request.text_bytes = static_cast<uint32_t>(texts.size());

  // The descriptors the child's streams come from; ours close once the request is sent.
  Child child;
  Fd null_fd;
  Fd child_ends[3];
  std::vector<int> passed;
  const Stdio* streams[3] = {&options.in, &options.out, &options.err};
  for (int i = 0; i < 3; ++i) {
    switch (streams[i]->kind) {
      case Stdio::Kind::inherit:
        continue;
      case Stdio::Kind::null:
        if (!null_fd.valid()) null_fd = TRY(open_null());
        passed.push_back(null_fd.get());
        break;
      case Stdio::Kind::fd:
        passed.push_back(streams[i]->fd);
        break;
      case Stdio::Kind::pipe: {
        auto [read_end, write_end] = TRY(make_pipe());
        if (i == 0) {
          child.stdin_pipe = std::move(write_end);
          child_ends[i] = std::move(read_end);
        } else {
          (i == 1 ? child.stdout_pipe : child.stderr_pipe) = std::move(read_end);
          child_ends[i] = std::move(write_end);
        }
        passed.push_back(child_ends[i].get());
        break;
      }
    }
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
  TRY(send_request(socket_.get(), datagram, passed));
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return reply_.has_value() || connection_lost_; });
  if (!reply_) return failure(kGuardianGone);
  auto [pid, error] = *reply_;
  if (pid <= 0) return system_failure(error);
  child.pid = pid;
  return child;
}

Result<std::optional<int>> Guardian::claim(pid_t pid) {
  auto found = children_.find(pid);
  if (found == children_.end()) return system_failure(ECHILD);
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
  if (found == children_.end()) return system_failure(ECHILD);
  Started& started = found->second;
  if (started.twins.contains(port)) return Twin::held;
  if (started.taken.contains(port)) return Twin::taken;
  if (started.binds_watched) return connection_lost_ ? failure(kGuardianGone) : Result<Twin>(Twin::pending);
  // Unwatched, the port has been visible since the tree bound it, and the twin may be gone
  // already; if it is, the window never goes there.
  int twin = bind_ipv6_loopback(port);
  if (twin < 0 && !without_ipv6_loopback(-twin)) {
    if (-twin != EADDRINUSE) return system_failure(-twin);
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
