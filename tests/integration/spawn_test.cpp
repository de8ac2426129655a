// How a child starts, from one table run through both ways of starting one: as the
// application's own child, and as a child of the guardian that owns the application's
// processes. Real programs, real pipes and files, a real guardian.
#include "os/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "os/files.h"
#include "os/guardian.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

constexpr auto kBound = 20s;

enum class Starter { plain, guardian };

std::string starter_name(const ::testing::TestParamInfo<Starter>& info) {
  return info.param == Starter::plain ? "Plain" : "Guardian";
}

// The C library's own two signals (32 and 33) are left out of the masks: their state follows
// the library's use of them inside the starting process, not anything of ours.
constexpr unsigned long long kLibrarySignals = 0x180000000ull;
constexpr unsigned long long kBrokenPipe = 1ull << (SIGPIPE - 1);

std::string print_signal_states() {
  return "grep -E '^Sig(Ign|Blk)' /proc/self/status | "
         "while read name mask; do printf '%s %x\\n' \"$name\" $((0x$mask & ~0x180000000)); done";
}

// What every child should start with: the dispositions of the application's own (which a
// launcher may have set), but broken pipes at their default, and nothing blocked.
std::string expected_signal_states() {
  std::istringstream status(read_file("/proc/self/status").value_or(""));
  std::string line;
  unsigned long long ignored = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("SigIgn:")) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  char text[64];
  std::snprintf(text, sizeof text, "SigBlk: 0\nSigIgn: %llx\n", ignored & ~kLibrarySignals & ~kBrokenPipe);
  return text;
}

class Spawn : public ::testing::TestWithParam<Starter> {
 protected:
  void SetUp() override {
    if (GetParam() == Starter::plain) return;
    Result<std::shared_ptr<Guardian>> started = Guardian::start();
    ASSERT_TRUE(started) << started.error().text();
    owner_ = *started;
  }

  SpawnOptions through_starter(SpawnOptions options) const {
    options.owner = owner_;
    return options;
  }

  std::shared_ptr<Guardian> owner_;
};

struct Outcome {
  std::string out;
  std::string err;
  std::string status;
};

// Each stream the options leave inherited becomes a pipe: `input` is written to the
// child, what it writes is read.
Result<Outcome> run(SpawnOptions options, const std::string& input) {
  for (Stdio* stream : {&options.in, &options.out, &options.err}) {
    if (stream->kind == Stdio::Kind::inherit) *stream = Stdio::pipe();
  }
  Child child = TRY(spawn(options));
  if (child.stdin_pipe.valid() && !input.empty() &&
      ::write(child.stdin_pipe.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    return failure("the input could not be written");
  }
  child.stdin_pipe.reset();
  Outcome outcome;
  // The outputs are small enough for the pipes' buffers, so one can be read after the other.
  for (auto [from, into] : {std::pair{&child.stdout_pipe, &outcome.out}, std::pair{&child.stderr_pipe, &outcome.err}}) {
    char buffer[4096];
    ssize_t got;
    while (from->valid() && (got = ::read(from->get(), buffer, sizeof buffer)) > 0) {
      into->append(buffer, static_cast<size_t>(got));
    }
  }
  outcome.status = describe_wait_status(TRY(child.wait()));
  return outcome;
}

TEST_P(Spawn, StartsProgramsAsTheTableSays) {
  const size_t zombies_before = testing::zombie_children_of(::getpid());
  testing::TempDir tmp;
  Fd file(::open((tmp / "written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  struct Case {
    const char* name;
    SpawnOptions options;
    std::string input;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {"exit code", {.program = "/bin/sh", .args = {"-c", "exit 3"}}, {}, {"", "", "exit status: 3"}},
      {"ended by a signal", {.program = "/bin/sh", .args = {"-c", "kill -9 $$"}}, {}, {"", "", "signal: 9 (SIGKILL)"}},
      {"searched, with both streams",
       {.program = "sh", .args = {"-c", "echo out; echo err >&2"}},
       {},
       {"out\n", "err\n", "exit status: 0"}},
      {"input, output and error through pipes",
       {.program = "/bin/sh", .args = {"-c", "read line; echo \"got $line\"; echo done >&2"}},
       "one\n",
       {"got one\n", "done\n", "exit status: 0"}},
      {"input from nothing", {.program = "/bin/cat", .in = Stdio::null()}, {}, {"", "", "exit status: 0"}},
      {"output into a given descriptor",
       {.program = "/bin/sh", .args = {"-c", "echo to the file"}, .out = Stdio::from_fd(file.get())},
       {},
       {"", "", "exit status: 0"}},
      {"environment, the last of a name given twice",
       {.program = "/bin/sh",
        .args = {"-c", "echo $ORVANE_SPAWN_TEST"},
        .env_overrides = {{"ORVANE_SPAWN_TEST", "a"}, {"ORVANE_SPAWN_TEST", "b"}}},
       {},
       {"b\n", "", "exit status: 0"}},
      {"working folder",
       {.program = "/bin/sh", .args = {"-c", "pwd"}, .working_dir = tmp.path()},
       {},
       {tmp.path() + "\n", "", "exit status: 0"}},
      {"own process group",
       {.program = "/bin/sh", .args = {"-c", "[ $(cut -d' ' -f5 /proc/$$/stat) = $$ ]"}, .new_process_group = true},
       {},
       {"", "", "exit status: 0"}},
      {"signal dispositions and mask",
       {.program = "/bin/sh", .args = {"-c", print_signal_states()}},
       {},
       {expected_signal_states(), "", "exit status: 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Outcome> outcome = run(through_starter(c.options), c.input);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(outcome->out, c.expected.out);
    EXPECT_EQ(outcome->err, c.expected.err);
    EXPECT_EQ(outcome->status, c.expected.status);
  }
  EXPECT_EQ(read_file(tmp / "written").value_or(""), "to the file\n");
  // Nothing started here lingers unreaped, the intermediate that forked the guardian included.
  EXPECT_TRUE(wait_until([&] { return testing::zombie_children_of(::getpid()) <= zombies_before; }, kBound));
}

TEST_P(Spawn, FailuresToStartGiveTheSystemsText) {
  testing::TempDir tmp;
  const std::string missing = "No such file or directory (os error 2)";
  const std::vector<SpawnOptions> cases = {
      {.program = ""},
      {.program = tmp / "absent"},
      {.program = "orvane-no-such-program"},
      {.program = "/bin/sh", .working_dir = tmp / "absent"},
  };
  for (const SpawnOptions& options : cases) {
    SCOPED_TRACE(options.program + " in " + options.working_dir);
    Result<Child> child = spawn(through_starter(options));
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().text(), missing);
    Status detached = spawn_detached(through_starter(options));
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().text(), missing);
  }
  // A failed start leaves the starter serving.
  Result<int> status = run_and_wait(through_starter({.program = "/bin/true"}));
  ASSERT_TRUE(status);
  EXPECT_TRUE(exited_successfully(*status));
}

TEST_P(Spawn, AChildCarriesItsOwnerAndWaitsThroughIt) {
  Result<Child> child =
      spawn(through_starter({.program = "/bin/sh", .args = {"-c", "read line"}, .in = Stdio::pipe()}));
  ASSERT_TRUE(child) << child.error().text();
  EXPECT_EQ(child->owner.lock(), owner_);
  // Only the owner can wait for a child: ours is our child, the guardian's is not.
  EXPECT_EQ(testing::parent_of(child->pid) == ::getpid(), GetParam() == Starter::plain);

  Result<std::optional<int>> early = child->try_wait();
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  child->stdin_pipe.reset();
  Result<int> status = child->wait();
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(describe_wait_status(*status), "exit status: 1");
  Result<std::optional<int>> again = child->try_wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "No child processes (os error 10)");
}

TEST_P(Spawn, ADetachedStartIsAwaitedByNobody) {
  const size_t zombies_before = testing::zombie_children_of(::getpid());
  testing::TempDir tmp;
  ASSERT_TRUE(spawn_detached(through_starter({.program = "/bin/sh",
                                              .args = {"-c", "echo $$ > pid.tmp && mv pid.tmp pid; exec sleep 300"},
                                              .working_dir = tmp.path()})));
  ASSERT_TRUE(wait_until([&] { return os::exists(tmp / "pid"); }, kBound));
  const pid_t program = std::stoi(read_file(tmp / "pid").value_or("0"));
  ASSERT_GT(program, 0);
  EXPECT_NE(testing::parent_of(program), ::getpid());
  EXPECT_TRUE(wait_until([&] { return testing::zombie_children_of(::getpid()) <= zombies_before; }, kBound));
  if (GetParam() == Starter::plain) {
    ::kill(program, SIGKILL);
    return;
  }
  // The guardian keeps no end that nobody will claim, and ends the program with the
  // application all the same.
  Result<std::optional<int>> record = owner_->try_wait(program);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().text(), "No child processes (os error 10)");
  owner_.reset();
  EXPECT_TRUE(wait_until([&] { return testing::parent_of(program) == -1; }, kBound));
}

INSTANTIATE_TEST_SUITE_P(BothStarters, Spawn, ::testing::Values(Starter::plain, Starter::guardian), starter_name);

}  // namespace
}  // namespace orvane::os
