#include "os/guardian_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "os/bind_watch.h"
#include "os/guardian_protocol.h"

namespace orvane::os {
namespace {

using namespace guardian_protocol;

constexpr int kSocket = 3;
constexpr size_t kMaxTexts = 16384;
constexpr size_t kMaxPids = 4096;
// Watched trees at once: the local host, and a few of its past starts not yet reaped.
constexpr size_t kMaxWatches = 64;
constexpr char kWatchAttached = 'w';
// The signals the guardian ignores so that a signal meant for the application (a terminal's
// interrupt, a kill by name) does not take it before it has cleaned up; its children get
// them back at their defaults.
constexpr int kIgnored[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// What the guardian found for each of them, handed back to every child: a child then starts
// with the dispositions a plain spawn from the application would give it (a launcher may have
// started the application with some ignored). Broken pipes are the exception: a spawn resets
// them, since the application ignores them for itself.
struct sigaction inherited_actions[std::size(kIgnored)];

// Static, so that nothing is allocated after the fork.
alignas(SpawnRequest) char g_request[sizeof(SpawnRequest) + kMaxRequestBytes];
char* g_texts[kMaxTexts + 2];
pid_t g_started[kMaxPids];
size_t g_started_count = 0;
pid_t g_children[kMaxPids];
pid_t g_terminated[kMaxPids];
size_t g_terminated_count = 0;
// The bind watch of each watched started process, by the same index.
int g_watches[kMaxWatches];
pid_t g_watched[kMaxWatches];
size_t g_watch_count = 0;
pollfd g_polled[2 + kMaxWatches];
char g_children_text[65536];
char g_children_path[64];

int64_t now_ms() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool contains(const pid_t* pids, size_t count, pid_t pid) {
  for (size_t i = 0; i < count; ++i) {
    if (pids[i] == pid) return true;
  }
  return false;
}

bool forget_started(pid_t pid) {
  for (size_t i = 0; i < g_started_count; ++i) {
    if (g_started[i] == pid) {
      g_started[i] = g_started[--g_started_count];
      return true;
    }
  }
  return false;
}

// Sends `size` bytes, and beside them the descriptor `fd` when it is one.
void send_with_descriptor(int channel, void* data, size_t size, int fd) {
  iovec part{data, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message;
  ::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    ::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  while (::sendmsg(channel, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void send_report(Kind kind, pid_t pid, int32_t value, int32_t error = 0, int fd = -1) {
  Report report{kind, pid, value, error};
  send_with_descriptor(kSocket, &report, sizeof report, fd);
}

void forget_watch(size_t index) {
  ::close(g_watches[index]);
  --g_watch_count;
  g_watches[index] = g_watches[g_watch_count];
  g_watched[index] = g_watched[g_watch_count];
}

void forget_watch_of(pid_t pid) {
  for (size_t i = 0; i < g_watch_count; ++i) {
    if (g_watched[i] == pid) {
      forget_watch(i);
      return;
    }
  }
}

// The twin leaves with the report: the application holds it from then on.
void report_twin(const TwinOutcome& outcome, void* context) {
  send_report(Kind::twin, *static_cast<const pid_t*>(context), outcome.port, outcome.error, outcome.twin);
  if (outcome.twin >= 0) ::close(outcome.twin);
}

// Reaps every child that has ended; those the application started are reported to it.
// False once the guardian has no child left at all.
bool reap(bool report) {
  while (true) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      if (forget_started(pid)) {
        forget_watch_of(pid);
        if (report) send_report(Kind::exited, pid, status);
      }
      continue;
    }
    if (pid < 0 && errno == EINTR) continue;
    return pid == 0;
  }
}

void drain(int signal_fd) {
  signalfd_siginfo info;
  while (::read(signal_fd, &info, sizeof info) > 0) {
  }
}

void close_all(const int* fds, int count) {
  for (int i = 0; i < count; ++i) ::close(fds[i]);
}

void send_descriptor(int channel, int fd) {
  char marker = kWatchAttached;
  send_with_descriptor(channel, &marker, sizeof marker, fd);
}

// One message from a starting child: its error number (true), the watch of its binds, or
// nothing at the end of the stream, once it has started its program.
bool read_child_message(int channel, int& child_error, int& watch) {
  int data = 0;
  iovec part{&data, sizeof data};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message;
  ::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
    ::memcpy(&watch, CMSG_DATA(header), sizeof watch);
    return true;
  }
  if (got == static_cast<ssize_t>(sizeof data)) child_error = data;
  return true;
}

[[noreturn]] void child_fail(int report_fd) {
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void exec_child(const SpawnRequest& request, char** argv, char** envp, const char* working_dir,
                             const int* streams, pid_t guardian, int report_fd) {
  if ((request.flags & kNewProcessGroup) != 0 && ::setpgid(0, 0) != 0) child_fail(report_fd);
  // Nothing cleans up after a guardian that was itself killed; its children go with it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report_fd);
  if (::getppid() != guardian) ::_exit(127);
  for (size_t i = 0; i < std::size(kIgnored); ++i) {
    struct sigaction action = inherited_actions[i];
    if (kIgnored[i] == SIGPIPE) {
      ::memset(&action, 0, sizeof action);
      action.sa_handler = SIG_DFL;
    }
    ::sigaction(kIgnored[i], &action, nullptr);
  }
  sigset_t empty;
  ::sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // Every passed descriptor sits above 2 (the guardian keeps 0 to 2 open), so placing one
  // never overwrites another.
  for (int i = 0; i < 3; ++i) {
    if (streams[i] >= 0 && ::dup2(streams[i], i) < 0) child_fail(report_fd);
  }
  if (working_dir[0] != '\0' && ::chdir(working_dir) != 0) child_fail(report_fd);
  if ((request.flags & kHoldIpv6Twins) != 0) {
    // Without the system's support the tree runs unwatched, and the application holds the
    // twin itself once it learns the port.
    int watch = watch_binds();
    if (watch >= 0) {
      send_descriptor(report_fd, watch);
      ::close(watch);
    }
  }
  if ((request.flags & kSearchPath) != 0) {
    ::execvpe(argv[0], argv, envp);
  } else {
    ::execve(argv[0], argv, envp);
  }
  child_fail(report_fd);
}

// Checks and unpacks one request; an error number when it is malformed.
int parse_request(size_t length, int fd_count, SpawnRequest& request, char**& argv, char**& envp,
                  const char*& working_dir, int* streams) {
  if (length < sizeof request) return EPROTO;
  ::memcpy(&request, g_request, sizeof request);
  if (request.kind != Kind::spawn || request.text_bytes != length - sizeof request || request.text_bytes == 0 ||
      request.argc == 0 || request.argc + request.envc + 1 > kMaxTexts) {
    return EPROTO;
  }
  char* text = g_request + sizeof request;
  if (text[request.text_bytes - 1] != '\0') return EPROTO;
  // The texts, each followed by a null pointer: argv, then envp, then the working folder.
  size_t wanted = request.argc + request.envc + 1;
  size_t found = 0;
  size_t slot = 0;
  for (size_t at = 0; at < request.text_bytes && found < wanted; ++found) {
    if (found == request.argc) g_texts[slot++] = nullptr;
    if (found == request.argc + request.envc) g_texts[slot++] = nullptr;
    g_texts[slot++] = text + at;
    at += ::strlen(text + at) + 1;
  }
  if (found != wanted) return EPROTO;
  argv = g_texts;
  envp = g_texts + request.argc + 1;
  working_dir = g_texts[request.argc + request.envc + 2];
  int next = 0;
  for (int i = 0; i < 3; ++i) {
    streams[i] = (request.passed_streams & (1u << i)) != 0 ? next++ : -1;
  }
  if (next != fd_count) return EPROTO;
  return 0;
}

void serve_request(size_t length, int* fds, int fd_count) {
  SpawnRequest request;
  char** argv = nullptr;
  char** envp = nullptr;
  const char* working_dir = "";
  int slots[3];
  if (int error = parse_request(length, fd_count, request, argv, envp, working_dir, slots)) {
    close_all(fds, fd_count);
    send_report(Kind::spawned, -1, error);
    return;
  }
  int streams[3];
  for (int i = 0; i < 3; ++i) streams[i] = slots[i] >= 0 ? fds[slots[i]] : -1;
  // Beyond the watches it can keep, a tree starts unwatched rather than with binds nobody answers.
  if (g_watch_count == kMaxWatches) request.flags &= ~kHoldIpv6Twins;
  int report[2];
  if (g_started_count == kMaxPids || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, report) != 0) {
    int error = g_started_count == kMaxPids ? EAGAIN : errno;
    close_all(fds, fd_count);
    send_report(Kind::spawned, -1, error);
    return;
  }
  pid_t guardian = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) exec_child(request, argv, envp, working_dir, streams, guardian, report[1]);
  int fork_error = errno;
  ::close(report[1]);
  close_all(fds, fd_count);
  if (pid < 0) {
    ::close(report[0]);
    send_report(Kind::spawned, -1, fork_error);
    return;
  }
  int child_error = 0;
  int watch = -1;
  while (child_error == 0 && read_child_message(report[0], child_error, watch)) {
  }
  ::close(report[0]);
  if (child_error != 0) {
    if (watch >= 0) ::close(watch);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    send_report(Kind::spawned, -1, child_error);
    return;
  }
  g_started[g_started_count++] = pid;
  if (watch >= 0) {
    g_watches[g_watch_count] = watch;
    g_watched[g_watch_count++] = pid;
  }
  send_report(Kind::spawned, pid, watch >= 0 ? kBindsWatched : 0);
}

// Receives one datagram; false when the application's end has closed.
bool receive() {
  iovec part{g_request, sizeof g_request};
  alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
  msghdr message;
  ::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = ::recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  int fds[3];
  int fd_count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      ::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      if (fd_count < 3) {
        fds[fd_count++] = fd;
      } else {
        ::close(fd);
      }
    }
  }
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    close_all(fds, fd_count);
    send_report(Kind::spawned, -1, EMSGSIZE);
    return true;
  }
  serve_request(static_cast<size_t>(got), fds, fd_count);
  return true;
}

void append_decimal(char*& at, long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *at++ = digits[--count];
}

// The guardian's current children, adopted ones included. The kernel's list can miss a
// child that is just being created or reaped; only the wait tells that none is left.
size_t list_children() {
  char* at = g_children_path;
  const char prefix[] = "/proc/self/task/";
  ::memcpy(at, prefix, sizeof prefix - 1);
  at += sizeof prefix - 1;
  append_decimal(at, ::getpid());
  ::memcpy(at, "/children", sizeof "/children");
  int fd = ::open(g_children_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t length = 0;
  ssize_t got;
  while (length < sizeof g_children_text - 1 &&
         (got = ::read(fd, g_children_text + length, sizeof g_children_text - 1 - length)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += static_cast<size_t>(got);
  }
  ::close(fd);
  size_t count = 0;
  long value = 0;
  bool in_number = false;
  for (size_t i = 0; i <= length && count < kMaxPids; ++i) {
    char c = i < length ? g_children_text[i] : ' ';
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      in_number = true;
    } else if (in_number) {
      g_children[count++] = static_cast<pid_t>(value);
      value = 0;
      in_number = false;
    }
  }
  return count;
}

void signal_with_group(pid_t pid, int signal_number, pid_t own_group) {
  ::kill(pid, signal_number);
  pid_t group = ::getpgid(pid);
  if (group > 0 && group != own_group) ::kill(-group, signal_number);
}

void wait_for_child_end(int signal_fd, int64_t limit_ms) {
  pollfd wake{signal_fd, POLLIN, 0};
  if (::poll(&wake, 1, static_cast<int>(limit_ms)) > 0) drain(signal_fd);
}

// The application is gone: everything of ours goes too. Each child, and the group it is in,
// gets SIGTERM once, when first seen (a descendant is seen when its parent's end hands it to
// this subreaper); after the grace period whatever remains gets SIGKILL until none is left.
[[noreturn]] void end_everything(int signal_fd, int64_t grace_ms) {
  const pid_t own_group = ::getpgrp();
  const int64_t deadline = now_ms() + grace_ms;
  while (true) {
    if (!reap(false)) ::_exit(0);
    size_t count = list_children();
    for (size_t i = 0; i < count; ++i) {
      if (contains(g_terminated, g_terminated_count, g_children[i])) continue;
      signal_with_group(g_children[i], SIGTERM, own_group);
      if (g_terminated_count < kMaxPids) g_terminated[g_terminated_count++] = g_children[i];
    }
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    wait_for_child_end(signal_fd, left < 20 ? left : 20);
  }
  while (true) {
    if (!reap(false)) ::_exit(0);
    size_t count = list_children();
    for (size_t i = 0; i < count; ++i) signal_with_group(g_children[i], SIGKILL, own_group);
    wait_for_child_end(signal_fd, 10);
  }
}

void settle_descriptors(int socket_fd) {
  if (socket_fd != kSocket) {
    ::dup3(socket_fd, kSocket, O_CLOEXEC);
    ::close(socket_fd);
  } else {
    ::fcntl(kSocket, F_SETFD, FD_CLOEXEC);
  }
  // The application's other descriptors must not be held open here: a pipe whose reader
  // waits for its end, a listening socket, a lock.
  ::close_range(kSocket + 1, ~0u, 0);
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  }
}

// Serves start requests, the ends of started processes and their trees' binds until the
// application's end of the socket closes, then ends everything.
[[noreturn]] void serve(int signal_fd, int64_t grace_ms) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_NAME, "orvane-guardian");
  // Not inherited from the keeper: the guardian adopts its tree's orphans itself.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  while (true) {
    g_polled[0] = {kSocket, POLLIN, 0};
    g_polled[1] = {signal_fd, POLLIN, 0};
    const size_t watches = g_watch_count;
    for (size_t i = 0; i < watches; ++i) g_polled[2 + i] = {g_watches[i], POLLIN, 0};
    if (::poll(g_polled, 2 + watches, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // First the binds, whose callers wait, while the table still matches what was polled.
    for (size_t i = watches; i-- > 0;) {
      if ((g_polled[2 + i].revents & POLLIN) != 0) {
        answer_bind(g_watches[i], report_twin, &g_watched[i]);
      } else if (g_polled[2 + i].revents != 0) {
        // Every process of the tree has gone.
        forget_watch(i);
      }
    }
    if (g_polled[1].revents != 0) {
      drain(signal_fd);
      reap(true);
    }
    if (g_polled[0].revents != 0 && !receive()) break;
  }
  // A bind trapped from now on fails at once instead of waiting for an answer.
  while (g_watch_count > 0) forget_watch(g_watch_count - 1);
  end_everything(signal_fd, grace_ms);
}

}  // namespace

void run_guardian(int socket_fd, int64_t grace_ms) {
  // A process group of its own, so that a signal to the application's group spares it.
  ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  for (size_t i = 0; i < std::size(kIgnored); ++i) ::sigaction(kIgnored[i], &action, &inherited_actions[i]);
  sigset_t child_ended;
  ::sigemptyset(&child_ended);
  ::sigaddset(&child_ended, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &child_ended, nullptr);
  settle_descriptors(socket_fd);
  int signal_fd = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd < 0) ::_exit(1);
  // This process keeps what the guardian leaves: killed, the guardian cannot end its tree,
  // whose descendants come here instead of to init, and are ended here. Its child, the
  // guardian, serves the application.
  pid_t guardian = ::fork();
  if (guardian == 0) serve(signal_fd, grace_ms);
  if (guardian < 0) ::_exit(1);
  ::prctl(PR_SET_NAME, "orvane-keeper");
  ::close(kSocket);
  int status;
  while (::waitpid(guardian, &status, 0) < 0 && errno == EINTR) {
  }
  end_everything(signal_fd, grace_ms);
}

}  // namespace orvane::os
