/*
 * Starts and stops child processes and inspects others through /proc. The bus and the running
 * program each lead a process group of their own, so that one signal to the group also reaches
 * descendants that stayed in it. The queries at the end share one walk over /proc, which hands
 * each process to a visitor and stops when the visitor returns true. Each query is a snapshot, so
 * callers that expect a change can repeat it through the polling helper.
 */
#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "os/files.h"

namespace orvane::testing {

bool ToolRun::succeeded() const { return os::exited_successfully(status); }

ToolRun run_tool(const std::string& program, std::vector<std::string> args, const Env& env) {
  os::SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  options.env_overrides = env;
  auto output = os::run_and_capture(options);
  // A tool that could not be run gives status -1, with the reason in place of its error output.
  if (!output) return {-1, "", output.error().text()};
  return {output->status, output->out, output->err};
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Tested before the deadline, so even a zero limit gives the condition one try. The limit does
    // not interrupt a condition that is slow itself.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PrivateBus::PrivateBus(const std::string& config_argument, const std::string& listen_address, const Env& env) {
  os::SpawnOptions options;
  options.program = "dbus-daemon";
  // Without forking, the spawned pid stays that of the bus, which the destructor signals and
  // reaps. The address goes to descriptor 1, the pipe read below.
  options.args = {config_argument, "--nofork", "--nopidfile", "--print-address=1"};
  if (!listen_address.empty()) options.args.push_back("--address=" + listen_address);
  options.env_overrides = env;
  options.out = os::Stdio::pipe();
  options.new_process_group = true;
  auto child = os::spawn(options);
  if (!child) throw std::runtime_error("dbus-daemon: " + child.error().text());
  pid_ = child->pid;
  std::string line;
  char byte;
  while (::read(child->stdout_pipe.get(), &byte, 1) == 1 && byte != '\n') line += byte;
  // The read above blocks until a newline or the end of the output; an empty line here means no
  // address was printed.
  if (line.empty()) throw std::runtime_error("dbus-daemon gave no address");
  address_ = line;
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    // The services the bus started on request run in its group.
    ::killpg(pid_, SIGTERM);
    (void)os::wait_for(pid_);
  }
}

RunningProcess::RunningProcess(const std::string& program, std::vector<std::string> args, const Env& env) {
  os::SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  options.env_overrides = env;
  options.new_process_group = true;
  auto child = os::spawn(options);
  if (!child) throw std::runtime_error(program + ": " + child.error().text());
  pid_ = child->pid;
}

RunningProcess::~RunningProcess() {
  // Once the exit status has been collected the pid may be reused, so nothing is signalled then.
  if (!status_) {
    ::killpg(pid_, SIGKILL);
    (void)os::wait_for(pid_);
  }
}

std::optional<int> RunningProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (status_) return status_;
  wait_until(
      [&] {
        auto polled = os::try_wait(pid_);
        // The outer test is for a failed poll, the inner one for a process that has not ended;
        // both count as still running. The status is kept because a child can be reaped only once.
        if (polled && *polled) status_ = **polled;
        return status_.has_value();
      },
      limit);
  return status_;
}

// Reaches the process alone, unlike the destructor, which kills the whole group.
void RunningProcess::signal(int number) const { ::kill(pid_, number); }

namespace {

// Calls `visit(pid, state, parent, process group, command line)` for every process in /proc
// until it returns true.
void for_each_process(const std::function<bool(const std::string&, char, pid_t, pid_t, const std::string&)>& visit) {
  auto entries = os::list_dir("/proc");
  if (!entries) return;
  for (const auto& entry : *entries) {
    // Only the entries of /proc named entirely in digits are processes.
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = os::read_file("/proc/" + entry + "/stat");
    // A process may end between the listing and this read, so it is skipped.
    if (!stat) continue;
    // After the command name in parentheses: state, parent, process group.
    auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) continue;
    char state = (*stat)[close + 2];
    int parent = 0, group = 0;
    // Starts just past the state letter: "42 (a b) S 1 40" gives state S, parent 1 and group 40.
    if (std::sscanf(stat->c_str() + close + 3, "%d %d", &parent, &group) != 2) continue;
    auto cmdline = os::read_file("/proc/" + entry + "/cmdline");
    std::string command = cmdline ? *cmdline : "";
    // The kernel separates arguments with NUL bytes; as blanks, they let a search text span
    // several arguments.
    for (char& c : command) {
      if (c == '\0') c = ' ';
    }
    if (visit(entry, state, parent, group, command)) return;
  }
}

}  // namespace

bool process_group_alive(pid_t group) {
  bool alive = false;
  for_each_process([&](const std::string&, char state, pid_t, pid_t process_group, const std::string&) {
    // The walk stops at the first match, so a later process cannot overwrite a true result.
    alive = state != 'Z' && process_group == group;
    return alive;
  });
  return alive;
}

pid_t parent_of(pid_t pid) {
  pid_t parent = -1;
  for_each_process([&](const std::string& id, char state, pid_t process_parent, pid_t, const std::string&) {
    if (id != std::to_string(pid)) return false;
    // The walk ends at this pid either way, so a zombie gives -1 like a missing process.
    if (state != 'Z') parent = process_parent;
    return true;
  });
  return parent;
}

size_t zombie_children_of(pid_t parent) {
  size_t zombies = 0;
  for_each_process([&](const std::string&, char state, pid_t process_parent, pid_t, const std::string&) {
    // The condition adds 1 or 0; returning false keeps the walk going to count them all.
    zombies += state == 'Z' && process_parent == parent;
    return false;
  });
  return zombies;
}

std::vector<pid_t> live_children_running(pid_t parent, const std::string& needle) {
  std::vector<pid_t> found;
  for_each_process([&](const std::string& pid, char state, pid_t process_parent, pid_t, const std::string& command) {
    if (state != 'Z' && process_parent == parent && command.find(needle) != std::string::npos) {
      found.push_back(std::stoi(pid));
    }
    return false;
  });
  return found;
}

std::vector<pid_t> processes_with_variable(const std::string& variable) {
  std::vector<pid_t> found;
  for_each_process([&](const std::string& pid, char state, pid_t, pid_t, const std::string&) {
    if (state == 'Z') return false;
    // An environment that cannot be read counts as empty, so that process is left out.
    std::string environment = os::read_file("/proc/" + pid + "/environ").value_or("");
    for (size_t start = 0; start < environment.size();) {
      size_t end = environment.find('\0', start);
      if (end == std::string::npos) end = environment.size();
      // Compares whole NUL-separated entries. In "A=12\0A=1\0", a search for "A=1" passes over the
      // entry at 0 to 4 and matches the one at 5 to 8.
      if (environment.compare(start, end - start, variable) == 0) {
        found.push_back(std::stoi(pid));
        break;
      }
      start = end + 1;
    }
    return false;
  });
  return found;
}

bool process_running_with(const std::string& needle) {
  bool found = false;
  for_each_process([&](const std::string&, char state, pid_t, pid_t, const std::string& command) {
    found = state != 'Z' && command.find(needle) != std::string::npos;
    return found;
  });
  return found;
}

}  // namespace orvane::testing
