/*
 * Starts child processes with fork and exec, waits for them and collects what they write. With an
 * owner set, starting and waiting go to the guardian; otherwise the child is forked here, and a
 * close-on-exec pipe tells the parent whether the exec worked before a Child is returned.
 * run_and_capture builds on run_and_stream, which spawns the child, polls its two output pipes and
 * then waits for its status. A stop request kills the child with SIGKILL, and the wait then gives
 * that status.
 */
#include "os/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string_view>

#include "os/error.h"
#include "os/guardian.h"

extern char** environ;

namespace orvane::os {
namespace {

// Everything the child needs, laid out before the fork: after it only
// async-signal-safe calls are allowed.
struct PreparedExec {
  // The pointer arrays below point into these strings. Moving the struct keeps the vectors' heap
  // blocks and so the pointers; a copy would still point into the original.
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

PreparedExec prepare(const SpawnOptions& options) {
  PreparedExec prepared;
  prepared.argv_storage.push_back(options.program);
  prepared.argv_storage.insert(prepared.argv_storage.end(), options.args.begin(), options.args.end());
  prepared.env_storage = child_environment(options);
  // Pointers are taken only once the storage is complete: a later push_back could move the strings
  // and leave earlier pointers dangling. exec finds the end of each array by its null entry, so
  // program ls with args {-l} gives ls, -l, null.
  for (auto& text : prepared.argv_storage) prepared.argv.push_back(text.data());
  prepared.argv.push_back(nullptr);
  for (auto& text : prepared.env_storage) prepared.envp.push_back(text.data());
  prepared.envp.push_back(nullptr);
  return prepared;
}

struct Pipe {
  Fd read_end, write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec is set by the call that creates the pipe, so a fork and exec on another thread
  // cannot slip in between and inherit the ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) return last_system_failure();
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Saves errno before the write can change it. One int is far below PIPE_BUF, so it goes into the
// pipe in one piece. _exit skips exit handlers and stdio flushing, which would otherwise act on
// the child's copy of the application's state.
[[noreturn]] void child_fail(int report_fd) {
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Puts `source` at `target` in the child; a descriptor already in place loses close-on-exec.
bool place_fd(int source, int target) {
  // dup2 gives the new number without close-on-exec, but does nothing when both numbers are equal,
  // so there the flag is cleared by hand.
  if (source == target) {
    int flags = ::fcntl(target, F_GETFD);
    return flags >= 0 && ::fcntl(target, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  }
  return ::dup2(source, target) >= 0;
}

// Strings, pipes and descriptors are made ready before the fork; the child then works only with
// what is laid out, while the parent blocks on the report pipe until the exec has happened or
// failed.
Result<Child> spawn_on_this_thread(const SpawnOptions& options) {
  PreparedExec prepared = prepare(options);
  Pipe report = TRY(make_pipe());

  Fd null_fd;
  bool wants_null = options.in.kind == Stdio::Kind::null || options.out.kind == Stdio::Kind::null ||
                    options.err.kind == Stdio::Kind::null;
  if (wants_null) {
    // Opened for reading and writing, so one descriptor serves whichever of the three streams ask
    // for it.
    null_fd = Fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd.valid()) return last_system_failure();
  }
  const Stdio* streams[3] = {&options.in, &options.out, &options.err};
  Pipe pipes[3];
  // Entry i is the descriptor the child puts at number i; -1 leaves that stream as inherited.
  int child_ends[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    switch (streams[i]->kind) {
      case Stdio::Kind::inherit:
        break;
      case Stdio::Kind::null:
        child_ends[i] = null_fd.get();
        break;
      case Stdio::Kind::fd:
        child_ends[i] = streams[i]->fd;
        break;
      case Stdio::Kind::pipe: {
        Pipe made = TRY(make_pipe());
        pipes[i] = std::move(made);
        // The child reads stream 0 and writes streams 1 and 2; the opposite ends go to the caller
        // in Child.
        child_ends[i] = i == 0 ? pipes[i].read_end.get() : pipes[i].write_end.get();
        break;
      }
    }
  }
  // Descriptors given for standard streams might themselves sit at 0..2; move every source
  // above 2 first so that placing one never overwrites another.
  Fd lifted[3];
  for (int i = 0; i < 3; ++i) {
    // With in given as 1 and out as 0, copying 1 onto 0 directly would destroy the source for out.
    // F_DUPFD_CLOEXEC takes the lowest free number from 3 up, say 5 and 6, and the child then
    // copies 5 to 0 and 6 to 1.
    if (child_ends[i] >= 0 && child_ends[i] <= 2) {
      lifted[i] = Fd(::fcntl(child_ends[i], F_DUPFD_CLOEXEC, 3));
      if (!lifted[i].valid()) return last_system_failure();
      child_ends[i] = lifted[i].get();
    }
  }

  const char* working_dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();
  const bool search = options.program.find('/') == std::string::npos;

  pid_t pid = ::fork();
  if (pid < 0) return last_system_failure();
  if (pid == 0) {
    int report_fd = report.write_end.get();
    if (options.detached) {
      // The intermediate ends at once; the program runs in its child, which the system
      // reaps. The report pipe stays open in that child until its exec, so a program that
      // cannot start is still reported.
      pid_t program_pid = ::fork();
      if (program_pid < 0) child_fail(report_fd);
      if (program_pid > 0) ::_exit(0);
    }
    // Runs after the second fork, so with detached the program leads the group, not the
    // intermediate.
    if (options.new_process_group && ::setpgid(0, 0) != 0) child_fail(report_fd);
    struct sigaction action;
    ::memset(&action, 0, sizeof action);
    // An ignored signal stays ignored across exec, and the signal mask is kept too, so both are
    // reset before it.
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t empty;
    ::sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    for (int i = 0; i < 3; ++i) {
      if (child_ends[i] >= 0 && !place_fd(child_ends[i], i)) child_fail(report_fd);
    }
    // Changing folder before the exec means a relative program path with a slash is resolved from
    // working_dir.
    if (working_dir != nullptr && ::chdir(working_dir) != 0) child_fail(report_fd);
    if (search) {
      ::execvpe(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    } else {
      ::execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    }
    child_fail(report_fd);
  }

  // The parent's copy has to go first, since read sees end of file only when no write end is left.
  // A successful exec closes the child's copy and got is 0; a failure delivers one whole int.
  report.write_end.reset();
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report.read_end.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int status;
    // Reaps the failed child so it does not stay a zombie; its status is dropped because the
    // reported error says more.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return system_failure(child_error);
  }

  Child child;
  child.pid = pid;
  child.stdin_pipe = std::move(pipes[0].write_end);
  child.stdout_pipe = std::move(pipes[1].read_end);
  child.stderr_pipe = std::move(pipes[2].read_end);
  return child;
}

// Run when a stop is requested while a child is being waited for.
struct KillChild {
  // The callback runs on the thread that requests the stop, or at once in the stop_callback
  // constructor if the request came earlier.
  pid_t pid;
  void operator()() const { ::kill(pid, SIGKILL); }
};

// A child of ours is only reaped once no stop can reach it any more, so the id it is sent
// to can never be another process's; the guardian reaps its children itself.
Result<int> wait_ending_on_stop(const SpawnOptions& options, pid_t pid, const std::stop_token& stop) {
  {
    std::stop_callback<KillChild> end(stop, KillChild{pid});
    if (options.owner) return options.owner->wait_for(pid);
    siginfo_t info;
    // WNOWAIT reports the end but leaves the child a zombie, which keeps its id taken. Leaving the
    // block destroys the callback, whose destructor waits for a kill under way on another thread;
    // only then does wait_for reap.
    while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return last_system_failure();
    }
  }
  return wait_for(pid);
}

}  // namespace

std::vector<std::string> child_environment(const SpawnOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    std::string_view name = variable.substr(0, variable.find('='));
    bool overridden = false;
    for (const auto& [key, value] : options.env_overrides) overridden = overridden || key == name;
    if (!overridden) environment.emplace_back(variable);
  }
  // A name given twice takes its last value, as repeated assignments in a shell do.
  for (size_t i = 0; i < options.env_overrides.size(); ++i) {
    const auto& [key, value] = options.env_overrides[i];
    // For overrides A=1, B=2, A=3 the first A is skipped, and the result ends with B=2, A=3.
    bool repeated_later = false;
    for (size_t j = i + 1; j < options.env_overrides.size(); ++j) repeated_later = repeated_later || options.env_overrides[j].first == key;
    if (!repeated_later) environment.push_back(key + "=" + value);
  }
  return environment;
}

Result<Child> spawn(const SpawnOptions& options) {
  if (options.owner) return options.owner->spawn(options);
  return spawn_on_this_thread(options);
}

Result<int> wait_for(const SpawnOptions& options, pid_t pid) {
  if (options.owner) return options.owner->wait_for(pid);
  return wait_for(pid);
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_system_failure();
  }
  return status;
}

// An ended child is reaped by this call, so its status is given once; asking again for the same id
// fails.
Result<std::optional<int>> try_wait(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return last_system_failure();
  if (got == 0) return std::optional<int>();
  return std::optional<int>(status);
}

Result<int> run_and_wait(const SpawnOptions& options, const std::stop_token& stop) {
  Child child = TRY(spawn(options));
  return wait_ending_on_stop(options, child.pid, stop);
}

Result<StreamedRun> run_and_stream(SpawnOptions options, const std::function<bool(std::string_view)>& consume,
                                   size_t max_err, const std::stop_token& stop) {
  options.in = Stdio::null();
  options.out = Stdio::pipe();
  options.err = Stdio::pipe();
  Child child = TRY(spawn(options));
  StreamedRun run;
  // Ended, the child closes its streams, and the reading below ends with them.
  std::optional<std::stop_callback<KillChild>> ending;
  ending.emplace(stop, KillChild{child.pid});
  pollfd fds[2] = {{child.stdout_pipe.get(), POLLIN, 0}, {child.stderr_pipe.get(), POLLIN, 0}};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0 && !run.stopped) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      auto failed = last_system_failure();
      ::kill(child.pid, SIGKILL);
      (void)wait_for(options, child.pid);
      return failed;
    }
    for (int i = 0; i < 2 && !run.stopped; ++i) {
      // poll ignores an entry whose fd is -1. Any event leads to a read, not just POLLIN, because
      // a closed pipe may report only POLLHUP and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      std::string_view piece(buffer, static_cast<size_t>(got));
      if (i == 0) {
        run.stopped = !consume(piece);
      } else if (run.err.size() < max_err) {
        // With max_err 10 and 8 bytes kept, a piece of 5 adds 2. Later pieces are still read and
        // dropped, so the child does not block on a full pipe.
        run.err.append(piece.substr(0, max_err - run.err.size()));
      }
    }
  }
  // Stopped early, the child is ended rather than left blocked on a pipe nobody reads.
  if (run.stopped) ::kill(child.pid, SIGKILL);
  // This callback goes before the wait, which registers its own and removes it before reaping.
  ending.reset();
  run.status = TRY(wait_ending_on_stop(options, child.pid, stop));
  return run;
}

Result<CapturedOutput> run_and_capture(SpawnOptions options, std::optional<size_t> out_limit,
                                       const std::stop_token& stop) {
  CapturedOutput output;
  StreamedRun run = TRY(run_and_stream(
      std::move(options),
      [&](std::string_view piece) {
        output.out.append(piece);
        // With a limit of 10 and 8 bytes held, a piece of 5 makes 13, is cut back to 10 and stops
        // the run; exactly 10 bytes is still allowed.
        if (!out_limit || output.out.size() <= *out_limit) return true;
        output.out.resize(*out_limit);
        output.out_exceeded_limit = true;
        return false;
      },
      std::numeric_limits<size_t>::max(), stop));
  output.status = run.status;
  output.err = std::move(run.err);
  return output;
}

Status spawn_detached(const SpawnOptions& options) {
  SpawnOptions detached = options;
  detached.detached = true;
  Child intermediate = TRY(spawn(detached));
  // Reaps the intermediate. spawn has already waited for the program's exec through the report
  // pipe, so its result covers the program too.
  TRY(wait_for(intermediate.pid));
  return ok();
}

// The exit code means something only after a normal exit: on Linux raw status 9, a SIGKILL, would
// also read as code 0.
bool exited_successfully(int raw_status) { return WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0; }

std::string describe_wait_status(int raw_status) {
  if (WIFEXITED(raw_status)) return "exit status: " + std::to_string(WEXITSTATUS(raw_status));
  if (WIFSIGNALED(raw_status)) {
    int number = WTERMSIG(raw_status);
    std::string text = "signal: " + std::to_string(number);
    if (const char* name = ::sigabbrev_np(number)) text += std::string(" (SIG") + name + ")";
    if (WCOREDUMP(raw_status)) text += " (core dumped)";
    return text;
  }
  // Stopped or continued children are not reported by the waits used here.
  return "unrecognized wait status: " + std::to_string(raw_status);
}

}  // namespace orvane::os
