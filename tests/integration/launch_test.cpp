// Launching, polling and stopping real child processes.
#include "localhost/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "localhost/readiness.h"
#include "os/files.h"
#include "os/spawn.h"
#include "support/local_host_support.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::localhost {
namespace {

using namespace std::chrono_literals;
using testing::process_gone;
using testing::wait_for_host_exit;
using testing::wait_until;
using testing::write_script;

// Runs launch_local_host, poll_exit and stop_local_host against real shell and node children, and
// judges them by what the children leave behind: daemon.log, files in the temporary folder and
// wait statuses. Each test gets a fresh folder, turns a shell script into a LaunchPlan and
// launches it into a LocalHost, whose slot holds the process record that polling and stopping go
// by. Launching does not wait for the child, so a test must see the exit, or a file the script
// writes, before it reads results.
class LaunchTest : public ::testing::Test {
 protected:
  // Launching does not create this folder; the "no application-data folder" case below relies on
  // that to fail.
  void SetUp() override { ASSERT_TRUE(os::create_dir(data)); }

  // A plan that runs `body` with /bin/sh in the temporary folder.
  LaunchPlan shell_plan(const std::string& body) {
    // Each call writes the same host.sh, so only the script of the latest plan can be run; launch
    // one before making the next.
    write_script(tmp / "host.sh", body);
    return {"/bin/sh", tmp / "host.sh", tmp.path()};
  }

  // A log that cannot be read counts as empty, so a comparison with expected text fails instead of
  // the helper.
  std::string log() { return os::read_file(data + "/daemon.log").value_or(""); }

  testing::TempDir tmp;
  // Built from `tmp`, so it has to stay declared after it.
  std::string data = tmp / "data";
};

TEST_F(LaunchTest, OutputOfEveryRunIsAppendedToAnOwnerOnlyLogWithTheHostsEnvironment) {
  LaunchPlan plan = shell_plan(
      "echo \"out $ORVANE_DESKTOP_DATA_DIR $ORVANE_APP_VERSION $(pwd) $0\"\n"
      "echo err >&2");
  // Both runs use the same data folder but a new LocalHost, so the doubled text expected below can
  // only come from appending.
  for (int run = 0; run < 2; ++run) {
    LocalHost local_host;
    ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
    ASSERT_EQ(wait_for_host_exit(local_host, 10s), std::optional<int>(0));
  }

  // One shell writes both lines in turn to the same log, so the order of stdout and stderr is
  // fixed. The version is spelled out here and has to change together with ORVANE_TEST_VERSION.
  std::string line = "out " + data + " 0.2.4 " + tmp.path() + " " + plan.entry_script + "\nerr\n";
  EXPECT_EQ(log(), line + line);
  // The mask keeps the set-id and sticky bits in the comparison as well, and a failed lookup
  // becomes 0, which cannot equal 0600.
  EXPECT_EQ(os::permissions_of(data + "/daemon.log").value_or(0) & 07777, 0600u);
}

TEST_F(LaunchTest, ChildLeadsItsOwnProcessGroupAndIsRecorded) {
  // Field 5 of /proc/<pid>/stat is the process group id. The shell expands $$ before it starts
  // cut, so the line read is the shell's own.
  LaunchPlan plan = shell_plan("cut -d' ' -f5 /proc/$$/stat\necho $$");
  LocalHost local_host;
  ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
  ASSERT_TRUE(wait_for_host_exit(local_host, 10s));

  int32_t pid = local_host.with_slot([](LocalHost::Slot& slot) { return slot.process->pid; });
  // The first line is the group id and the second the pid. Both equal to the recorded pid means
  // that the child leads its group and that the slot names the right process.
  EXPECT_EQ(log(), std::to_string(pid) + "\n" + std::to_string(pid) + "\n");
}

TEST_F(LaunchTest, FailuresGiveTheirTexts) {
  const std::string missing = "No such file or directory (os error 2)";
  struct Case {
    const char* name;
    LaunchPlan plan;
    std::string data_dir;
    std::string expected;
  };
  // Each case lacks a different thing, yet all end in the same system text, so the name in the
  // trace is what tells them apart.
  const std::vector<Case> cases = {
      // An empty ORVANE_NODE is used as given.
      {"empty program", {"", "start.mjs", tmp.path()}, data, missing},
      {"missing program", {tmp / "no-node", "start.mjs", tmp.path()}, data, missing},
      {"missing working folder", {"/bin/sh", "start.mjs", tmp / "no-tree"}, data, missing},
      {"no application-data folder", {"/bin/sh", "start.mjs", tmp.path()}, tmp / "no-data", missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHost local_host;
    auto launched = launch_local_host(c.plan, c.data_dir, ORVANE_TEST_VERSION, local_host);
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().text(), c.expected);
    // A failed launch leaves no record behind: the slot polls like one that was never used.
    EXPECT_EQ(poll_exit(local_host).state, ExitPoll::not_exited);
  }
}

// Whatever stands at "host.json" is gone before the host starts, so only what the new host
// writes can name its port.
TEST_F(LaunchTest, AnEarlierHostFileIsGoneBeforeTheHostStarts) {
  const std::string host_json = data + "/host.json";
  // The dangling link is what a plain existence check misses: test -e follows it to nothing, which
  // is why the script also asks test -L. The folder is not empty, so removing it has to be
  // recursive.
  const std::vector<std::pair<const char*, std::function<void()>>> earlier = {
      {"a file", [&] { ASSERT_TRUE(os::write_file(host_json, "{\"port\":8080}")); }},
      {"a dangling link", [&] { ASSERT_EQ(::symlink((tmp / "none").c_str(), host_json.c_str()), 0); }},
      {"a folder", [&] { ASSERT_TRUE(os::create_dir_all(host_json + "/inner")); }},
  };
  for (const auto& [name, plant] : earlier) {
    SCOPED_TRACE(name);
    plant();
    // The host reports what it finds at its start.
    LaunchPlan plan = shell_plan(
        "test -e \"$ORVANE_DESKTOP_DATA_DIR/host.json\" || test -L \"$ORVANE_DESKTOP_DATA_DIR/host.json\" && echo "
        "found || echo absent");
    LocalHost local_host;
    ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
    ASSERT_TRUE(wait_for_host_exit(local_host, 10s));
    EXPECT_EQ(os::entry_kind(host_json).value(), os::EntryKind::none);
    // The log grows over the three cases, so only its end belongs to the current one.
    EXPECT_TRUE(log().ends_with("absent\n")) << log();
  }
}

// The port of the host before is offered to the new one, read from what the earlier host
// left before that file goes; nothing is offered when there was no port to read.
TEST_F(LaunchTest, TheNewHostIsOfferedThePortOfTheOneBefore) {
  const std::string host_json = data + "/host.json";
  // Only a number that fits a port is offered. A quoted port, 70000 (above 65535) and a missing
  // file all leave the variable empty, so the line ends right after "offered ".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"port\":43210}\n", "offered 43210"},
      {"{\"port\":\"43210\"}", "offered "},
      {"{\"port\":70000}", "offered "},
      {"", "offered "},
  };
  LaunchPlan plan = shell_plan("echo \"offered $ORVANE_DESKTOP_PREFERRED_PORT\"");
  for (const auto& [earlier, offered] : cases) {
    SCOPED_TRACE(earlier);
    // For the empty case nothing is written; the launch before it has already removed host.json,
    // so there is no earlier file at all.
    if (!earlier.empty()) ASSERT_TRUE(os::write_file(host_json, earlier));
    LocalHost local_host;
    ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
    ASSERT_TRUE(wait_for_host_exit(local_host, 10s));
    EXPECT_TRUE(log().ends_with(offered + "\n")) << log();
  }
}

// The demo host takes the port it is offered when it is free, and another when it is not.
TEST_F(LaunchTest, TheDemoHostListensOnTheOfferedPortWhenItIsFree) {
  // Holds its port for the whole test, so the demo host cannot have been given that port by chance
  // in the first two starts.
  testing::ForeignListener foreign;
  // Starts the demo host, polls until it reports a port, then stops it; gives nothing if no port
  // shows within 20 s. The check inside is an EXPECT because a fatal assertion cannot be used in a
  // function that returns a value.
  auto start_demo_host = [&]() -> std::optional<uint16_t> {
    LocalHost local_host;
    EXPECT_TRUE(
        launch_local_host({"node", testing::demo_host_script(), tmp.path()}, data, ORVANE_TEST_VERSION, local_host));
    std::optional<uint16_t> port;
    // A probe that fails and a probe that finds no port both become "no port yet", so polling goes
    // on while the host is still starting.
    testing::wait_until([&] { return (port = probe_health(data).value_or(std::nullopt)).has_value(); }, 20s);
    stop_local_host(local_host);
    // The exit has to be seen before returning, or the old host could still hold the port when the
    // next start tries to take it.
    wait_for_host_exit(local_host, 10s);
    return port;
  };
  std::optional<uint16_t> first = start_demo_host();
  ASSERT_TRUE(first);
  // Both starts share `data`, which is how the first host's port reaches the second.
  EXPECT_EQ(start_demo_host(), first) << "a free port is taken again";

  // Replaces the recorded port with the occupied one, so the next launch offers a port that cannot
  // be bound.
  ASSERT_TRUE(os::write_file(data + "/host.json", "{\"port\":" + std::to_string(foreign.port()) + "}"));
  std::optional<uint16_t> other = start_demo_host();
  ASSERT_TRUE(other);
  EXPECT_NE(*other, foreign.port()) << "a port someone holds is left to them";
}

// The log is never written through a link: a link in its place goes (its target untouched)
// and the log starts afresh; another kind of entry is reported, not written into.
TEST_F(LaunchTest, DaemonLogIsNeverWrittenThroughALink) {
  const std::string daemon_log = data + "/daemon.log";
  LaunchPlan plan = shell_plan("echo written");
  // One target exists and must keep its text; the other does not, and opening a log for writing
  // through that link would create it.
  for (const std::string& target : {tmp / "elsewhere.log", tmp / "none.log"}) {
    SCOPED_TRACE(target);
    (void)os::remove_file(daemon_log);
    if (target.ends_with("elsewhere.log")) {
      ASSERT_TRUE(os::write_file(target, "kept\n"));
    }
    ASSERT_EQ(::symlink(target.c_str(), daemon_log.c_str()), 0);
    LocalHost local_host;
    ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
    ASSERT_TRUE(wait_for_host_exit(local_host, 10s));
    EXPECT_EQ(os::entry_kind(daemon_log).value(), os::EntryKind::regular);
    // An exact match, not an ending: the log of the earlier pass was removed and no text of the
    // link's target may show up.
    EXPECT_EQ(log(), "written\n");
  }
  EXPECT_EQ(os::read_file(tmp / "elsewhere.log").value(), "kept\n");
  EXPECT_FALSE(os::exists(tmp / "none.log"));

  ASSERT_TRUE(os::remove_file(daemon_log));
  // A folder at the log's path is the other kind of entry: the launch fails and names it, where a
  // link would be replaced.
  ASSERT_TRUE(os::create_dir(daemon_log));
  LocalHost local_host;
  auto launched = launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text(), kLogNotAFile);
}

// A step that throws while holding the lock leaves the slot broken, as a poisoned lock would.
void break_slot(LocalHost& local_host) {
  try {
    // The exception passes back out of with_slot, so it has to be caught here for the test to go
    // on with the broken slot.
    local_host.with_slot([](LocalHost::Slot&) { throw std::runtime_error("broken"); });
  } catch (const std::runtime_error&) {
  }
}

TEST_F(LaunchTest, BrokenSlotCannotTrackTheStartedProcess) {
  LocalHost local_host;
  break_slot(local_host);
  auto launched = launch_local_host(shell_plan("echo $$ > pid"), data, ORVANE_TEST_VERSION, local_host);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().text(), kCannotTrack);
  EXPECT_EQ(poll_exit(local_host).state, ExitPoll::broken);
  // The unrecorded process still ran.
  EXPECT_TRUE(wait_until([&] { return os::exists(tmp / "pid"); }, 10s));
}

TEST_F(LaunchTest, PollExitReportsTheRawStatusOnceAndKeepsIt) {
  struct Case {
    const char* body;
    std::string described;
  };
  // The status is kept in the form wait gives it, where exit 3 is 768 (3 << 8) and death by signal
  // 9 is 9; that is how a status tells an exit code from a signal.
  const std::vector<Case> cases = {
      {"exit 3", "exit status: 3"},
      {"exit 0", "exit status: 0"},
      {"kill -9 $$", "signal: 9 (SIGKILL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    LocalHost local_host;
    ASSERT_TRUE(launch_local_host(shell_plan(c.body), data, ORVANE_TEST_VERSION, local_host));
    std::optional<int> status = wait_for_host_exit(local_host, 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(exited_message(*status),
              "Orvane's local host exited (" + c.described + "). See daemon.log in the app data folder.");
    // The system hands out a child's status once, so a second poll can only answer from what the
    // first one stored in the slot.
    PollResult again = poll_exit(local_host);
    EXPECT_EQ(again.state, ExitPoll::exited);
    EXPECT_EQ(again.status, *status);
  }
}

TEST_F(LaunchTest, StopEndsTheWholeProcessGroupWithoutWaiting) {
  // The shell stays in `wait` beside its background sleep, so the group has two live members when
  // the stop arrives.
  LaunchPlan plan = shell_plan("sleep 60 &\necho $! > grandchild.pid\nwait");
  LocalHost local_host;
  ASSERT_TRUE(launch_local_host(plan, data, ORVANE_TEST_VERSION, local_host));
  // Waiting for the line break keeps std::stoi from reading an empty or half-written pid.
  ASSERT_TRUE(wait_until([&] { return os::read_file(tmp / "grandchild.pid").value_or("").ends_with("\n"); }, 10s));
  pid_t grandchild = std::stoi(*os::read_file(tmp / "grandchild.pid"));

  stop_local_host(local_host);

  std::optional<int> status = wait_for_host_exit(local_host, 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(os::describe_wait_status(*status), "signal: 15 (SIGTERM)");
  // The sleep is not a child of this process, so it can only be watched, not waited for. It would
  // run for 60 s by itself; gone within 10 s means the signal reached it.
  EXPECT_TRUE(wait_until([&] { return process_gone(grandchild); }, 10s));
}

TEST_F(LaunchTest, StopSendsNothingForAnObservedExitABrokenSlotOrNoRecord) {
  // A live group stands behind records that must not be signalled.
  LocalHost live;
  ASSERT_TRUE(launch_local_host(shell_plan("exec sleep 60"), data, ORVANE_TEST_VERSION, live));
  int32_t pid = live.with_slot([](LocalHost::Slot& slot) { return slot.process->pid; });

  LocalHost observed;
  // This record names a live process but already carries exit status 0. Stop has to go by the
  // status, since the pid of a process that has ended may belong to another one.
  observed.with_slot([pid](LocalHost::Slot& slot) { slot.process = LocalHostProcess{pid, 0}; });
  stop_local_host(observed);
  LocalHost broken;
  // Here no exit is recorded, so the broken slot alone must hold the signal back. The record goes
  // in before the slot is broken.
  broken.with_slot([pid](LocalHost::Slot& slot) { slot.process = LocalHostProcess{pid, std::nullopt}; });
  break_slot(broken);
  stop_local_host(broken);
  LocalHost empty;
  stop_local_host(empty);
  EXPECT_EQ(poll_exit(empty).state, ExitPoll::not_exited);

  // Signals to a process are delivered before kill returns; had one been sent, the child
  // would be ending now.
  EXPECT_FALSE(wait_for_host_exit(live, 200ms));
  // The same process does end when stopped through its own record, which shows that the quiet 200
  // ms above were not due to a child that ignores the signal.
  stop_local_host(live);
  EXPECT_TRUE(wait_for_host_exit(live, 10s));
}

}  // namespace
}  // namespace orvane::localhost
