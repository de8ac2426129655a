// The guardian that owns the processes the application starts for itself: real children,
// real descendants that leave their process group or session, and the end of the owner.
#include "os/guardian.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "os/files.h"
#include "os/spawn.h"
#include "support/local_host_support.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;
using testing::processes_with_variable;
using testing::wait_until;

constexpr auto kBound = 20s;

std::shared_ptr<Guardian> start_guardian(std::chrono::milliseconds grace = 3000ms) {
  Result<std::shared_ptr<Guardian>> guardian = Guardian::start({.grace = grace});
  EXPECT_TRUE(guardian) << guardian.error().text();
  return guardian ? *guardian : nullptr;
}

// How it starts programs is the table of spawn_test.cpp, which runs through both starters.

TEST(Guardian, GivesAnEndOnceAndWaitsUntilStopped) {
  std::shared_ptr<Guardian> guardian = start_guardian();
  ASSERT_TRUE(guardian);
  Result<Child> child =
      spawn({.program = "/bin/sh", .args = {"-c", "read line"}, .in = Stdio::pipe(), .owner = guardian});
  ASSERT_TRUE(child);

  Result<std::optional<int>> early = guardian->try_wait(child->pid);
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  std::stop_source stop;
  stop.request_stop();
  Result<std::optional<int>> stopped = guardian->wait_for(child->pid, stop.get_token());
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(*stopped);

  child->stdin_pipe.reset();
  Result<int> status = guardian->wait_for(child->pid);
  ASSERT_TRUE(status);
  EXPECT_EQ(describe_wait_status(*status), "exit status: 1");
  Result<std::optional<int>> again = guardian->try_wait(child->pid);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "No child processes (os error 10)");
}

// A tree as a misbehaving local host leaves it: a root that ignores SIGTERM, a helper in
// its group that ignores it too, one that left for a session of its own, and one that
// left and whose parent then ended. Every member carries a variable unique to this test.
std::string stubborn_tree_script() {
  return "trap '' TERM\n"
         "sh -c 'while :; do sleep 1; done' &\n"
         "setsid sh -c 'while :; do sleep 1; done' &\n"
         "sh -c 'setsid sh -c \"while :; do sleep 1; done\" &' \n"
         "echo started > started\n"
         "while :; do sleep 1; done\n";
}

TEST(Guardian, EndsTheWholeTreeWhenTheApplicationsEndCloses) {
  for (auto grace : {300ms, 0ms}) {
    SCOPED_TRACE(grace.count());
    testing::TempDir tmp;
    const std::string mark = "ORVANE_TEST_TREE=" + tmp.path();
    std::shared_ptr<Guardian> guardian = start_guardian(grace);
    ASSERT_TRUE(guardian);
    Result<Child> root = spawn({.program = "/bin/sh",
                                .args = {"-c", stubborn_tree_script()},
                                .working_dir = tmp.path(),
                                .env_overrides = {{"ORVANE_TEST_TREE", tmp.path()}},
                                .new_process_group = true,
                                .owner = guardian});
    ASSERT_TRUE(root);
    ASSERT_TRUE(
        wait_until([&] { return os::exists(tmp / "started") && processes_with_variable(mark).size() >= 5; }, kBound));

    // What the kernel does when the application dies: its end of the socket closes.
    guardian.reset();

    EXPECT_TRUE(wait_until([&] { return processes_with_variable(mark).empty(); }, kBound))
        << processes_with_variable(mark).size() << " processes of the tree remain";
  }
}

TEST(Guardian, KilledItIsKnownLostAtOnceAndItsKeeperEndsTheWholeTree) {
  // The application may live on, or be killed itself while no guardian runs.
  for (bool application_ends : {false, true}) {
    SCOPED_TRACE(application_ends ? "the application ends too" : "the application lives on");
    testing::TempDir tmp;
    const std::string mark = "ORVANE_TEST_TREE=" + tmp.path();
    std::shared_ptr<Guardian> guardian = start_guardian(300ms);
    ASSERT_TRUE(guardian);
    Result<Child> root = spawn({.program = "/bin/sh",
                                .args = {"-c", stubborn_tree_script()},
                                .working_dir = tmp.path(),
                                .env_overrides = {{"ORVANE_TEST_TREE", tmp.path()}},
                                .new_process_group = true,
                                .owner = guardian});
    ASSERT_TRUE(root);
    ASSERT_TRUE(
        wait_until([&] { return os::exists(tmp / "started") && processes_with_variable(mark).size() >= 5; }, kBound));
    const pid_t guardian_pid = testing::parent_of(root->pid);
    const pid_t keeper_pid = testing::parent_of(guardian_pid);
    ASSERT_GT(keeper_pid, 1);
    EXPECT_FALSE(guardian->lost());

    ASSERT_EQ(::kill(guardian_pid, SIGKILL), 0);
    EXPECT_TRUE(wait_until([&] { return guardian->lost(); }, kBound));
    if (application_ends) guardian.reset();

    EXPECT_TRUE(wait_until([&] { return processes_with_variable(mark).empty(); }, kBound))
        << processes_with_variable(mark).size() << " processes of the tree remain";
    EXPECT_TRUE(wait_until([&] { return testing::parent_of(keeper_pid) == -1; }, kBound)) << "the keeper ends last";
    if (guardian) {
      Result<std::optional<int>> status = guardian->try_wait(root->pid);
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text(), kGuardianGone);
      Result<Child> refused = spawn({.program = "/bin/true", .owner = guardian});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().text(), kGuardianGone);
    }
  }
}

TEST(Guardian, ReapsWhatItAdoptsAndKeepsTheRestRunning) {
  testing::TempDir tmp;
  const std::string mark = "ORVANE_TEST_TREE=" + tmp.path();
  std::shared_ptr<Guardian> guardian = start_guardian();
  ASSERT_TRUE(guardian);
  // The root ends at once; its child is orphaned to the guardian and lives on until the
  // application ends.
  Result<int> status = run_and_wait({.program = "/bin/sh",
                                     .args = {"-c", "sleep 300 & echo $! > orphan"},
                                     .working_dir = tmp.path(),
                                     .env_overrides = {{"ORVANE_TEST_TREE", tmp.path()}},
                                     .owner = guardian});
  ASSERT_TRUE(status);
  pid_t orphan = std::stoi(os::read_file(tmp / "orphan").value_or("0"));
  ASSERT_GT(orphan, 0);
  EXPECT_FALSE(testing::process_gone(orphan));
  ::kill(orphan, SIGTERM);
  // Had the guardian not adopted and reaped it, a zombie would stay behind.
  EXPECT_TRUE(wait_until([&] { return !os::exists("/proc/" + std::to_string(orphan)); }, kBound));
}

}  // namespace
}  // namespace orvane::os
