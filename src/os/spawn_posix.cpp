/*
 * Starts children from a prepared plan, waits for them and gathers their output. spawn hands the
 * options to the guardian when there is an owner and otherwise forks through spawn_here, which
 * returns a Child only once the exec is known to have worked. The Child then decides who waits:
 * its wait and try_wait ask the guardian if it ever had one, and use waitpid if not. The run
 * functions build on this, with run_and_capture feeding its buffer from run_and_stream.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string_view>

#include "os/error.h"
#include "os/exec_plan.h"
#include "os/guardian.h"
#include "os/process_control.h"
#include "os/spawn.h"

extern char** environ;

namespace orvane::os {
namespace {

// A child with an owner, even one that has ended since, is never ours to wait for.
bool has_owner(const Child& child) {
  // An empty weak_ptr and an expired one both give a null lock, so that cannot tell them apart.
  // owner_before compares control blocks: a child that never had an owner is equivalent to none,
  // while one whose guardian is gone still differs.
  const std::weak_ptr<Guardian> none;
  return child.owner.owner_before(none) || none.owner_before(child.owner);
}

// A child of ours: started here, awaited by nobody but us.
Result<Child> spawn_here(const SpawnOptions& options, bool detach) {
  ExecTexts texts(options);
  Child child;
  // Also takes child, whose pipe members receive the caller's ends; the child's ends stay in
  // streams.
  ChildStreams streams = TRY(open_child_streams(options, child));
  ExecPlan plan;
  plan.detach = detach;
  plan.new_process_group = options.new_process_group;
  // The application ignores broken pipes for itself; its children get them back.
  plan.set_default_signal(SIGPIPE);
  for (int i = 0; i < 3; ++i) plan.streams[i] = streams.sources[i];
  plan.working_dir = options.working_dir.c_str();
  // The plan only points into texts and options, so both have to live until the fork has copied
  // them.
  plan.argv = texts.argv();
  plan.envp = texts.envp();
  plan.search_path = options.program.find('/') == std::string::npos;

  int ours = -1;
  int theirs = -1;
  if (open_exec_report(ours, theirs) != 0) return last_syscall_failure("socketpair");
  Fd report(ours);
  Fd child_report(theirs);
  pid_t pid = ::fork();
  if (pid < 0) return last_syscall_failure("fork");
  // The lines after this are the parent's alone, so run_exec_plan must not return in the child.
  if (pid == 0) run_exec_plan(plan, theirs);
  // Closed before waiting for the report, so that the parent's own copy does not hold the channel
  // open.
  child_report.reset();
  int passed = -1;
  ExecFailure child_failure = await_exec(ours, passed);
  // Takes ownership of a descriptor that may have come with the report, which is not needed here.
  Fd unused(passed);
  if (child_failure.error != 0) {
    (void)wait_for(pid);
    return start_failure(child_failure, options.program, options.working_dir);
  }
  child.pid = pid;
  return child;
}

// Run when a stop is requested while a child is being waited for.
struct KillChild {
  pid_t pid;
  void operator()() const { ::kill(pid, SIGKILL); }
};

// A child of ours is only reaped once no stop can reach it any more, so the id it is sent
// to can never be another process's; the guardian reaps its children itself.
Result<int> wait_ending_on_stop(const Child& child, const std::stop_token& stop) {
  {
    std::stop_callback<KillChild> end(stop, KillChild{child.pid});
    if (has_owner(child)) return child.wait();
    siginfo_t info;
    while (::waitid(P_PID, child.pid, &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return last_syscall_failure("waitid");
    }
  }
  return child.wait();
}

}  // namespace

std::vector<std::string> child_environment(const SpawnOptions& options) {
  std::vector<std::string> environment;
  // Walks the live environment without a lock, so no other thread may change it with setenv or
  // putenv meanwhile.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    // An entry without '=' counts as a name in full, because find then gives npos and substr takes
    // everything.
    std::string_view name = variable.substr(0, variable.find('='));
    bool overridden = false;
    for (const auto& [key, value] : options.env_overrides) overridden = overridden || key == name;
    if (!overridden) environment.emplace_back(variable);
  }
  // A name given twice takes its last value, as repeated assignments in a shell do.
  for (size_t i = 0; i < options.env_overrides.size(); ++i) {
    const auto& [key, value] = options.env_overrides[i];
    bool repeated_later = false;
    for (size_t j = i + 1; j < options.env_overrides.size(); ++j)
      repeated_later = repeated_later || options.env_overrides[j].first == key;
    if (!repeated_later) environment.push_back(key + "=" + value);
  }
  return environment;
}

Result<Child> spawn(const SpawnOptions& options) {
  if (options.owner) return options.owner->spawn(options);
  return spawn_here(options, false);
}

Result<int> Child::wait() const {
  if (!has_owner(*this)) return wait_for(pid);
  // Holding the shared_ptr keeps the guardian alive through the blocking wait. Once it is gone the
  // call fails instead of trying waitpid, since the child was not started as ours.
  std::shared_ptr<Guardian> guardian = owner.lock();
  if (!guardian) return failure(kGuardianGone);
  return guardian->wait_for(pid);
}

Result<std::optional<int>> Child::try_wait() const {
  // Needs the os:: prefix, as the plain name would find this member instead of the free function.
  if (!has_owner(*this)) return os::try_wait(pid);
  std::shared_ptr<Guardian> guardian = owner.lock();
  if (!guardian) return failure(kGuardianGone);
  return guardian->try_wait(pid);
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_syscall_failure("waitpid");
  }
  return status;
}

Result<std::optional<int>> try_wait(pid_t pid) {
  int status = 0;
  pid_t got;
  // WNOHANG makes waitpid return 0 while the child still runs, which becomes the empty optional,
  // distinct from a raw status of 0.
  do {
    got = ::waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return last_syscall_failure("waitpid");
  if (got == 0) return std::optional<int>();
  return std::optional<int>(status);
}

// Reads nothing from the child, so output set to Stdio::pipe can fill the pipe and block it.
Result<int> run_and_wait(const SpawnOptions& options, const std::stop_token& stop) {
  Child child = TRY(spawn(options));
  return wait_ending_on_stop(child, stop);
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
      auto failed = last_syscall_failure("poll");
      ::kill(child.pid, SIGKILL);
      (void)child.wait();
      return failed;
    }
    for (int i = 0; i < 2 && !run.stopped; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // End of file and read errors other than EINTR both retire the stream. The loop ends when
      // the two are retired or the consumer stops.
      if (got <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      std::string_view piece(buffer, static_cast<size_t>(got));
      if (i == 0) {
        run.stopped = !consume(piece);
      } else if (run.err.size() < max_err) {
        // The size check above keeps the subtraction from wrapping below zero.
        run.err.append(piece.substr(0, max_err - run.err.size()));
      }
    }
  }
  // Stopped early, the child is ended rather than left blocked on a pipe nobody reads.
  if (run.stopped) ::kill(child.pid, SIGKILL);
  // Destroying the callback waits for a kill running on another thread, so none is left over when
  // the child is reaped below.
  ending.reset();
  run.status = TRY(wait_ending_on_stop(child, stop));
  return run;
}

Result<CapturedOutput> run_and_capture(SpawnOptions options, std::optional<size_t> out_limit,
                                       const std::stop_token& stop) {
  CapturedOutput output;
  StreamedRun run = TRY(run_and_stream(
      std::move(options),
      [&](std::string_view piece) {
        // The piece is added before the check, so out may briefly pass the limit by up to one
        // read, 65536 bytes at most.
        output.out.append(piece);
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
  if (options.owner) {
    Child child = TRY(options.owner->spawn(options));
    // Nobody will ask for this child's status, so the guardian is told instead of being waited on.
    options.owner->forget(child.pid);
    return ok();
  }
  Child intermediate = TRY(spawn_here(options, true));
  TRY(intermediate.wait());
  return ok();
}

bool exited_successfully(int raw_status) { return WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0; }

std::string describe_wait_status(int raw_status) {
  if (WIFEXITED(raw_status)) return "exit status: " + std::to_string(WEXITSTATUS(raw_status));
  if (WIFSIGNALED(raw_status)) {
    int number = WTERMSIG(raw_status);
    std::string text = "signal: " + std::to_string(number);
    // The name may be null, in which case the text keeps just the number.
    if (const char* name = signal_abbreviation(number)) text += std::string(" (SIG") + name + ")";
    if (WCOREDUMP(raw_status)) text += " (core dumped)";
    return text;
  }
  // Stopped or continued children are not reported by the waits used here.
  return "unrecognized wait status: " + std::to_string(raw_status);
}

}  // namespace orvane::os
