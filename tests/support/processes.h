#pragma once
// Real processes for end-to-end tests: a private session bus, the app itself, and the
// command-line tools that look at it from outside (gdbus, xdotool, import).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/spawn.h"

namespace orvane::testing {

using Env = std::vector<std::pair<std::string, std::string>>;

/// Runs a tool to its end; gives its standard output, or an empty text on failure.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
  bool succeeded() const;
};
ToolRun run_tool(const std::string& program, std::vector<std::string> args, const Env& env = {});

/// Polls `condition` every 10 ms until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

/// A private D-Bus bus, stopped with the services it started when dropped: by default a
/// session bus, or the bus that `config_argument` ("--config-file=...") describes, listening
/// on `listen_address` when one is given and starting its services with `env`.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& config_argument = "--session", const std::string& listen_address = "",
                      const Env& env = {});
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

/// A started program in its own process group; killed with its group when dropped.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, std::vector<std::string> args, const Env& env);
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const { return pid_; }
  /// Waits up to `limit` for the end; the raw wait status, or nothing if still running.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  void signal(int number) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// True while any process whose command line contains `needle` runs (zombies excluded).
bool process_running_with(const std::string& needle);

/// The parent of a live process, or -1 once it has gone.
pid_t parent_of(pid_t pid);

/// How many finished, unreaped children `parent` has.
size_t zombie_children_of(pid_t parent);

/// True while any live (not zombie) process belongs to the process group `group`.
bool process_group_alive(pid_t group);

/// The live (not zombie) children of `parent` whose command line contains `needle`.
std::vector<pid_t> live_children_running(pid_t parent, const std::string& needle);

/// The live (not zombie) processes whose environment holds `variable` ("NAME=value")
/// exactly: a tree's every member, when its root was started with a unique one.
std::vector<pid_t> processes_with_variable(const std::string& variable);

}  // namespace orvane::testing
