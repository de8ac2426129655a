// Nothing the app starts outlives it: the local host's whole tree ends however the app
// ends, a host that ignores SIGTERM and helpers that left its process group included.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "app_session.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::RunningProcess;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;

TEST(ProcessTree, NothingOfAStubbornHostsTreeOutlivesTheAppHoweverItEnds) {
  struct Case {
    const char* name;
    std::function<void(AppSession&, RunningProcess&)> end;
  };
  const std::vector<Case> cases = {
      {"quit item", [](AppSession& session, RunningProcess&) { ASSERT_TRUE(session.click_tray_entry("Quit Orvane")); }},
      {"SIGTERM", [](AppSession&, RunningProcess& app) { app.signal(SIGTERM); }},
      // To the app alone: its process group would reach more than the app would lose.
      {"SIGKILL", [](AppSession&, RunningProcess& app) { app.signal(SIGKILL); }},
      {"SIGSEGV", [](AppSession&, RunningProcess& app) { app.signal(SIGSEGV); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppSession session;
    // Every process the app starts, and every one those start, inherits this variable.
    const std::string tree = session.temp_path("tree");
    session.set_env("ORVANE_TEST_TREE", tree);
    session.set_env("ORVANE_DEMO_STUBBORN", "1");
    auto& app = session.start();
    ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
    ASSERT_TRUE(session.wait_for_daemon_log("in a session of its own", 1, kBound));
    const std::string mark = "ORVANE_TEST_TREE=" + tree;
    ASSERT_GE(testing::processes_with_variable(mark).size(), 4u) << "the app, the host and its two helpers";

    c.end(session, app);
    ASSERT_TRUE(app.wait_for_exit(kBound)) << "ending the app stays immediate";
    // The helpers ignore SIGTERM: they go only with the SIGKILL after the grace period.
    EXPECT_TRUE(wait_until([&] { return testing::processes_with_variable(mark).empty(); }, kBound))
        << testing::processes_with_variable(mark).size() << " processes of the app's tree remain";
  }
}

}  // namespace
}  // namespace orvane
