#pragma once
// Child processes: one options struct, one way to start them, and the waits.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

class Guardian;

/// Where one standard stream of a child comes from or goes to.
struct Stdio {
  enum class Kind { inherit, null, pipe, fd };
  Kind kind = Kind::inherit;
  int fd = -1;  // for Kind::fd; the caller keeps ownership

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::null, -1}; }
  static Stdio pipe() { return {Kind::pipe, -1}; }
  static Stdio from_fd(int fd) { return {Kind::fd, fd}; }
};

struct SpawnOptions {
  /// An absolute path, or a bare name looked up on the search path.
  std::string program;
  /// Arguments after the program; the program itself is always the first entry of argv.
  std::vector<std::string> args;
  /// Empty: the child keeps the application's working folder.
  std::string working_dir;
  /// Set in the child's copy of the application's environment, replacing inherited values.
  std::vector<std::pair<std::string, std::string>> env_overrides;
  Stdio in, out, err;
  /// The child leads a new process group whose id is its process id.
  bool new_process_group = false;
  /// The program is started by a short-lived intermediate process, so it is not our child:
  /// nobody needs to wait for it, and it never lingers as a zombie. `Child::pid` is then the
  /// intermediate's, which ends at once.
  bool detached = false;
  /// Set: the guardian starts the child and owns it, so that it and everything it starts
  /// end with the application, however the application ends.
  std::shared_ptr<Guardian> owner;
  /// With an owner: every port the child's tree binds on 127.0.0.1 or the IPv4 wildcard is
  /// held on ::1 as well before the tree may use it (`Guardian::hold_ipv6_twin`).
  bool hold_ipv6_twins = false;
};

struct Child {
  pid_t pid = -1;
  Fd stdin_pipe, stdout_pipe, stderr_pipe;  // only for Stdio::pipe
};

/// The environment a child gets: the application's, with the options' overrides.
std::vector<std::string> child_environment(const SpawnOptions& options);

/// Starts a child, ours or, with an owner, the guardian's. Every child starts with the broken-pipe signal at its default and an
/// empty signal mask. A missing program or working folder is the system error's text.
Result<Child> spawn(const SpawnOptions& options);

/// Waits for the child to end and gives its raw wait status.
Result<int> wait_for(pid_t pid);

/// Asks without blocking: the raw wait status if the child has ended, nothing if not.
Result<std::optional<int>> try_wait(pid_t pid);

/// Waits for a child that `spawn(options)` started, whoever owns it.
Result<int> wait_for(const SpawnOptions& options, pid_t pid);

/// Runs a child to its end and gives its raw wait status. A `stop` requested meanwhile ends
/// the child with SIGKILL, whose status it then gives.
Result<int> run_and_wait(const SpawnOptions& options, const std::stop_token& stop = {});

struct CapturedOutput {
  int status = 0;
  std::string out;
  std::string err;
  /// The child wrote more to standard output than the limit allowed and was killed for it;
  /// `out` then holds no more than the limit.
  bool out_exceeded_limit = false;
};

struct StreamedRun {
  int status = 0;
  /// The first bytes of the child's standard error, up to the bound asked for.
  std::string err;
  /// True when the consumer asked to stop and the child was killed.
  bool stopped = false;
};

/// Runs a child with empty standard input, handing its standard output to `consume` piece
/// by piece as it arrives, and keeping at most `max_err` bytes of its standard error, so
/// memory stays flat however much the child writes. When `consume` answers false the
/// child is killed and awaited, as it is when `stop` is requested.
Result<StreamedRun> run_and_stream(SpawnOptions options, const std::function<bool(std::string_view)>& consume,
                                   size_t max_err, const std::stop_token& stop = {});

/// Runs a child with empty standard input and both outputs captured: standard error in full,
/// standard output up to `out_limit` bytes. A child that writes more is killed at once, so
/// that what it sends can never hold more than the limit in our memory; so is one still
/// running when `stop` is requested.
Result<CapturedOutput> run_and_capture(SpawnOptions options, std::optional<size_t> out_limit = std::nullopt,
                                       const std::stop_token& stop = {});

/// Starts a program that nobody awaits and that never lingers as a zombie. A program that
/// cannot start is the system error's text, as with `spawn`.
Status spawn_detached(const SpawnOptions& options);

/// True when the raw status is a normal exit with code 0.
bool exited_successfully(int raw_status);

/// "exit status: 3", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)".
std::string describe_wait_status(int raw_status);

}  // namespace orvane::os
