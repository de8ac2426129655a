/*
 * Takes a program from prepared texts and descriptors to its exec and tells the parent when a step
 * on the way fails. The parent gathers everything first, so run_exec_plan only has to apply it in
 * order in the child. A failing step sends its errno over the report socket and ends the child;
 * await_exec reads that record and start_failure turns it into an error. A successful exec shows
 * only as the socket closing, so the parent must drop its own copy of the child's end before it
 * waits.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/cloexec.h"
#include "os/error.h"
#include "os/exec_plan.h"
#include "os/fd_passing.h"
#include "os/process_control.h"

namespace orvane::os {
namespace {

// The errno is copied before the send can change it. _exit skips the exit handlers and the
// unflushed stdio buffers that the fork copied from the parent.
[[noreturn]] void fail(int report_fd, ExecStep step) {
  ExecFailure failure{errno, step};
  send_with_fds(report_fd, &failure, sizeof failure);
  ::_exit(127);
}

const char* call_of(ExecStep step) {
  switch (step) {
    case ExecStep::none:
      return "";
    case ExecStep::fork:
      return "fork";
    case ExecStep::process_group:
      return "setpgid";
    case ExecStep::parent_end_signal:
      return kParentEndSignalCall;
    case ExecStep::streams:
      return "dup2";
    case ExecStep::working_dir:
      return "chdir";
    case ExecStep::exec:
      return "execve";
  }
  return "";
}

}  // namespace

// Keeps one entry per signal: a later call replaces the earlier action. A new signal beyond
// kMaxPlannedSignals is left out.
void ExecPlan::set_signal(int signal_number, const struct sigaction& action) {
  for (size_t i = 0; i < signal_count; ++i) {
    if (signals[i].signal_number == signal_number) {
      signals[i].action = action;
      return;
    }
  }
  if (signal_count < kMaxPlannedSignals) signals[signal_count++] = {signal_number, action};
}

void ExecPlan::set_default_signal(int signal_number) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  set_signal(signal_number, action);
}

void run_exec_plan(const ExecPlan& plan, int report_fd) {
  if (plan.detach) {
    // The report stays open in the grandchild until its exec, so a program that cannot
    // start is still reported.
    pid_t program = ::fork();
    if (program < 0) fail(report_fd, ExecStep::fork);
    if (program > 0) ::_exit(0);
  }
  if (plan.new_process_group && ::setpgid(0, 0) != 0) fail(report_fd, ExecStep::process_group);
  if (plan.parent_death_signal != 0) {
    if (!signal_on_parent_end(plan.parent_death_signal)) fail(report_fd, ExecStep::parent_end_signal);
    // A parent that ended before the signal was armed would never trigger it. The changed parent
    // id reveals that, and the child quits without a report.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  // The actions come before the mask is emptied, so a signal pending until then meets its planned
  // action and not an inherited one.
  for (size_t i = 0; i < plan.signal_count; ++i)
    ::sigaction(plan.signals[i].signal_number, &plan.signals[i].action, nullptr);
  sigset_t empty;
  ::sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // dup2 clears close-on-exec on the copy, so the program keeps it even when the source is closed
  // by the exec. A negative source leaves that stream as inherited.
  for (int i = 0; i < 3; ++i) {
    if (plan.streams[i] >= 0 && ::dup2(plan.streams[i], i) < 0) fail(report_fd, ExecStep::streams);
  }
  if (plan.working_dir != nullptr && plan.working_dir[0] != '\0' && ::chdir(plan.working_dir) != 0) {
    fail(report_fd, ExecStep::working_dir);
  }
  if (plan.before_exec != nullptr) plan.before_exec(report_fd);
  if (plan.search_path) {
    exec_searching_path(plan.argv, plan.envp);
  } else {
    ::execve(plan.argv[0], plan.argv, plan.envp);
  }
  fail(report_fd, ExecStep::exec);
}

// SOCK_SEQPACKET keeps record boundaries, so one receive never yields parts of two reports. On
// failure neither argument is changed.
int open_exec_report(int& ours, int& theirs) {
  int ends[2];
  if (open_socket_pair(AF_UNIX, SOCK_SEQPACKET, ends) != 0) return -1;
  ours = ends[0];
  theirs = ends[1];
  return 0;
}

std::unexpected<Error> start_failure(const ExecFailure& reported, const std::string& program,
                                     const std::string& working_dir) {
  const std::string& path = reported.step == ExecStep::exec          ? program
                            : reported.step == ExecStep::working_dir ? working_dir
                                                                     : std::string();
  return syscall_failure(call_of(reported.step), reported.error, path);
}

ExecFailure await_exec(int ours, int& passed) {
  passed = -1;
  while (true) {
    ExecFailure failure;
    Received received = receive_with_fds(ours, &failure, sizeof failure);
    if (received.bytes <= 0) return {};
    for (size_t i = 0; i < received.fd_count; ++i) {
      if (passed < 0) {
        passed = received.fds[i];
      } else {
        ::close(received.fds[i]);
      }
    }
    // A failure is a record of the exact size, without descriptors and with a non-zero error;
    // other messages are passed over. A descriptor kept from an earlier message is closed, so a
    // returned failure leaves passed at -1.
    if (received.fd_count == 0 && received.bytes == static_cast<ssize_t>(sizeof failure) && failure.error != 0) {
      if (passed >= 0) ::close(passed);
      passed = -1;
      return failure;
    }
  }
}

ExecTexts::ExecTexts(const SpawnOptions& options) : environment_(child_environment(options)) {
  arguments_.push_back(options.program);
  arguments_.insert(arguments_.end(), options.args.begin(), options.args.end());
  // The pointers are taken once the vector is complete, as growing it could move the strings and
  // leave them dangling.
  for (auto& text : arguments_) argv_.push_back(text.data());
  argv_.push_back(nullptr);
  for (auto& text : environment_) envp_.push_back(text.data());
  envp_.push_back(nullptr);
}

Result<ChildStreams> open_child_streams(const SpawnOptions& options, Child& child) {
  ChildStreams streams;
  const Stdio* asked[3] = {&options.in, &options.out, &options.err};
  for (int i = 0; i < 3; ++i) {
    switch (asked[i]->kind) {
      case Stdio::Kind::inherit:
        break;
      case Stdio::Kind::null:
        if (!streams.null_fd.valid()) {
          streams.null_fd = Fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
          if (!streams.null_fd.valid()) return last_syscall_failure("open", "/dev/null");
        }
        streams.sources[i] = streams.null_fd.get();
        break;
      case Stdio::Kind::fd:
        streams.sources[i] = asked[i]->fd;
        break;
      case Stdio::Kind::pipe: {
        Pipe pipe = TRY(make_pipe());
        Fd& ours = i == 0 ? child.stdin_pipe : i == 1 ? child.stdout_pipe : child.stderr_pipe;
        ours = std::move(i == 0 ? pipe.write_end : pipe.read_end);
        streams.pipe_ends[i] = std::move(i == 0 ? pipe.read_end : pipe.write_end);
        streams.sources[i] = streams.pipe_ends[i].get();
        break;
      }
    }
  }
  // A source at 0 to 2 could be overwritten by placing another; each is moved above first.
  for (int i = 0; i < 3; ++i) {
    if (streams.sources[i] >= 0 && streams.sources[i] <= 2) {
      // Say out asks for 2 and err for 1: unlifted, dup2(2, 1) would overwrite 1 before err is
      // placed from it. Lifting also avoids dup2(1, 1), which would leave a close-on-exec flag
      // set.
      streams.lifted[i] = Fd(::fcntl(streams.sources[i], F_DUPFD_CLOEXEC, 3));
      if (!streams.lifted[i].valid()) return last_syscall_failure("fcntl");
      streams.sources[i] = streams.lifted[i].get();
    }
  }
  return streams;
}

}  // namespace orvane::os
