#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "os/bind_watch.h"
#include "os/exec_plan.h"
#include "os/fd_passing.h"
#include "os/guardian_process.h"
#include "os/guardian_protocol.h"
#include "os/process_control.h"

namespace orvane::os {
namespace {

using namespace guardian_protocol;

constexpr int kSocket = 3;
constexpr size_t kMaxTexts = 16384;
constexpr size_t kMaxPids = 4096;
// Watched trees at once: the local host, and a few of its past starts not yet reaped.
constexpr size_t kMaxWatches = 64;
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

void send_report(Kind kind, pid_t pid, int32_t value, int32_t error = 0, int fd = -1) {
  Report report{kind, pid, value, error};
  send_with_fds(kSocket, &report, sizeof report, &fd, fd >= 0 ? 1 : 0);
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

void close_all(const int* fds, int count) {
  for (int i = 0; i < count; ++i) ::close(fds[i]);
}

// Between fork and exec: the child's bind watch goes to the guardian over the report.
// Without the system's support the tree runs unwatched, and the application holds the twin
// itself once it learns the port.
void hand_over_bind_watch(int report_fd) {
  int watch = watch_binds();
  if (watch < 0) return;
  send_with_fds(report_fd, &watch, sizeof watch, &watch, 1);
  ::close(watch);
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
  // Beyond the watches it can keep, a tree starts unwatched rather than with binds nobody answers.
  if (g_watch_count == kMaxWatches) request.flags &= ~kHoldIpv6Twins;
  ExecPlan plan;
  plan.new_process_group = (request.flags & kNewProcessGroup) != 0;
  // Nothing cleans up after a guardian that was itself killed; its children go with it.
  plan.parent_death_signal = SIGKILL;
  plan.parent = ::getpid();
  for (size_t i = 0; i < std::size(kIgnored); ++i) plan.set_signal(kIgnored[i], inherited_actions[i]);
  plan.set_default_signal(SIGPIPE);
  // Every passed descriptor sits above 2: the guardian keeps 0 to 2 open.
  for (int i = 0; i < 3; ++i) plan.streams[i] = slots[i] >= 0 ? fds[slots[i]] : -1;
  plan.working_dir = working_dir;
  plan.before_exec = (request.flags & kHoldIpv6Twins) != 0 ? hand_over_bind_watch : nullptr;
  plan.argv = argv;
  plan.envp = envp;
  plan.search_path = (request.flags & kSearchPath) != 0;
  int ours = -1;
  int theirs = -1;
  if (g_started_count == kMaxPids || open_exec_report(ours, theirs) != 0) {
    int error = g_started_count == kMaxPids ? EAGAIN : errno;
    close_all(fds, fd_count);
    send_report(Kind::spawned, -1, error);
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0) run_exec_plan(plan, theirs);
  int fork_error = errno;
  ::close(theirs);
  close_all(fds, fd_count);
  if (pid < 0) {
    ::close(ours);
    send_report(Kind::spawned, -1, fork_error, static_cast<int32_t>(ExecStep::fork));
    return;
  }
  int watch = -1;
  ExecFailure child_failure = await_exec(ours, watch);
  ::close(ours);
  if (child_failure.error != 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    send_report(Kind::spawned, -1, child_failure.error, static_cast<int32_t>(child_failure.step));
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
  Received received = receive_with_fds(kSocket, g_request, sizeof g_request);
  if (received.bytes < 0) return errno == EAGAIN;
  if (received.bytes == 0) return false;
  if (received.truncated) {
    close_all(received.fds, static_cast<int>(received.fd_count));
    send_report(Kind::spawned, -1, EMSGSIZE);
    return true;
  }
  serve_request(static_cast<size_t>(received.bytes), received.fds, static_cast<int>(received.fd_count));
  return true;
}

void signal_with_group(pid_t pid, int signal_number, pid_t own_group) {
  ::kill(pid, signal_number);
  pid_t group = ::getpgid(pid);
  if (group > 0 && group != own_group) ::kill(-group, signal_number);
}

void wait_for_child_end(int signal_fd, int64_t limit_ms) {
  pollfd wake{signal_fd, POLLIN, 0};
  if (::poll(&wake, 1, static_cast<int>(limit_ms)) > 0) drain_signal_events(signal_fd);
}

// The application is gone: everything of ours goes too. Each child, and the group it is in,
// gets SIGTERM once, when first seen (a descendant is seen when its parent's end hands it to
// this subreaper); after the grace period whatever remains gets SIGKILL until none is left.
[[noreturn]] void end_everything(int signal_fd, int64_t grace_ms) {
  const pid_t own_group = ::getpgrp();
  const int64_t deadline = now_ms() + grace_ms;
  while (true) {
    if (!reap(false)) ::_exit(0);
    size_t count = list_children(g_children, kMaxPids);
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
    size_t count = list_children(g_children, kMaxPids);
    for (size_t i = 0; i < count; ++i) signal_with_group(g_children[i], SIGKILL, own_group);
    wait_for_child_end(signal_fd, 10);
  }
}

void settle_descriptors(int socket_fd) {
  if (socket_fd != kSocket) {
    ::dup2(socket_fd, kSocket);
    ::close(socket_fd);
  }
  // Only this thread runs here, so the flag is set before anything could exec.
  ::fcntl(kSocket, F_SETFD, FD_CLOEXEC);
  // The application's other descriptors must not be held open here: a pipe whose reader
  // waits for its end, a listening socket, a lock.
  close_descriptors_from(kSocket + 1);
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  }
}

// Serves start requests, the ends of started processes and their trees' binds until the
// application's end of the socket closes, then ends everything.
[[noreturn]] void serve(int signal_fd, int64_t grace_ms) {
  ::setpgid(0, 0);
  set_process_name("orvane-guardian");
  // Not inherited from the keeper: the guardian adopts its tree's orphans itself.
  adopt_orphans();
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
      drain_signal_events(signal_fd);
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
  adopt_orphans();
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  for (size_t i = 0; i < std::size(kIgnored); ++i) ::sigaction(kIgnored[i], &action, &inherited_actions[i]);
  sigset_t child_ended;
  ::sigemptyset(&child_ended);
  ::sigaddset(&child_ended, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &child_ended, nullptr);
  settle_descriptors(socket_fd);
  int signal_fd = open_signal_events(child_ended);
  if (signal_fd < 0) ::_exit(1);
  // This process keeps what the guardian leaves: killed, the guardian cannot end its tree,
  // whose descendants come here instead of to init, and are ended here. Its child, the
  // guardian, serves the application.
  pid_t guardian = ::fork();
  if (guardian == 0) serve(signal_fd, grace_ms);
  if (guardian < 0) ::_exit(1);
  set_process_name("orvane-keeper");
  ::close(kSocket);
  int status;
  while (::waitpid(guardian, &status, 0) < 0 && errno == EINTR) {
  }
  end_everything(signal_fd, grace_ms);
}

}  // namespace orvane::os
