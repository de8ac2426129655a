#pragma once
// How a forked child becomes its program. A child forked from a threaded process may make
// only async-signal-safe calls until it execs (another thread may have held the allocator's
// lock at the fork), so everything it needs is laid out before the fork and the child only
// runs the prepared steps. The application's own starts and the guardian's both go through
// here; they differ only in what they put in the plan.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/result.h"
#include "os/fd.h"
#include "os/spawn.h"

namespace orvane::os {

/// A disposition the child starts with.
struct PlannedSignal {
  int signal_number = 0;
  struct sigaction action;
};

/// The most dispositions one plan sets.
inline constexpr size_t kMaxPlannedSignals = 8;

/// Steps run in this order, each only when asked for.
struct ExecPlan {
  /// The child forks once more and ends at once: the program runs in a grandchild that
  /// nobody has to wait for, and that the system reaps.
  bool detach = false;
  bool new_process_group = false;
  /// Sent to the child when `parent`, the process that forked it, ends. A child whose
  /// parent has ended already ends at once.
  int parent_death_signal = 0;
  pid_t parent = 0;
  /// Every other signal keeps the disposition it inherited; the signal mask is emptied.
  PlannedSignal signals[kMaxPlannedSignals];
  size_t signal_count = 0;
  /// What each standard stream becomes; -1 keeps the inherited one. Each source sits above
  /// 2, so placing one never overwrites another.
  int streams[3] = {-1, -1, -1};
  /// Null or empty: the folder stays.
  const char* working_dir = nullptr;
  /// Runs just before the exec, and may hand the parent a descriptor over the report.
  void (*before_exec)(int report_fd) = nullptr;
  /// Null-ended; argv[0] is the program, looked up on the search path when `search_path`.
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  bool search_path = false;

  void set_signal(int signal_number, const struct sigaction& action);
  void set_default_signal(int signal_number);
};

/// The step of a plan that failed.
enum class ExecStep : int32_t { none, fork, process_group, parent_end_signal, streams, working_dir, exec };

/// Why a started child did not become its program: its error number (0 when it did) and
/// the step that failed.
struct ExecFailure {
  int32_t error = 0;
  ExecStep step = ExecStep::none;
};

/// The failure a start gives for what its child reported: the failed step's call, with the
/// program or the folder it was given.
std::unexpected<Error> start_failure(const ExecFailure& reported, const std::string& program,
                                     const std::string& working_dir);

/// Runs `plan` in a child just forked. A step that fails reports an `ExecFailure` over
/// `report_fd` and ends the child with status 127; the exec closes the report.
[[noreturn]] void run_exec_plan(const ExecPlan& plan, int report_fd);

/// The channel a starting child reports on: `ours` for the parent, `theirs` for the child,
/// both closed on exec. -1 with errno set when it cannot be made.
int open_exec_report(int& ours, int& theirs);

/// What a started child reported, once the parent has closed `theirs`: its failure, or an
/// error of 0 once its program runs; `passed` is a descriptor its `before_exec` handed
/// over, or -1.
ExecFailure await_exec(int ours, int& passed);

/// The program's arguments and environment, as texts and as the pointer arrays a plan takes.
class ExecTexts {
 public:
  explicit ExecTexts(const SpawnOptions& options);
  ExecTexts(const ExecTexts&) = delete;
  ExecTexts& operator=(const ExecTexts&) = delete;

  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::vector<std::string>& environment() const { return environment_; }
  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

/// The descriptors a child's standard streams come from, held until the child has them.
struct ChildStreams {
  /// Per stream, -1 for inherited.
  int sources[3] = {-1, -1, -1};
  Fd null_fd;
  Fd pipe_ends[3];
  Fd lifted[3];
};

/// Opens what the options' streams ask for: /dev/null, and pipes whose other ends go to
/// `child`. A given descriptor at 0 to 2 is copied above 2.
Result<ChildStreams> open_child_streams(const SpawnOptions& options, Child& child);

}  // namespace orvane::os
