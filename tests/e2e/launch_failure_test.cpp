// Every failure of the start reaches the real app's launch screen, cold and warm, whenever it
// arrives: while the page is still loading, just after, or long after it has loaded. The
// page's text is read through the accessibility bus, as a screen reader reads it, so a status
// line that is hidden or never written does not count.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::quit;

const std::vector<std::string> kHostExited = {"Orvane's local host exited (",
                                              "). See daemon.log in the app data folder."};

struct FailureCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> env;
  std::function<void(const AppSession&)> break_bundle;
  std::vector<std::string> expected;
};

// The host exits before it is ready at moments spread over the launch screen's load and
// well after it; the stand-in host's variable is read by it alone.
std::vector<FailureCase> host_exits() {
  std::vector<FailureCase> cases;
  for (const char* delay : {"0", "100", "400", "3000"}) {
    cases.push_back({std::string("host exits after ") + delay + " ms",
                     {{"ORVANE_DEMO_EXIT_AFTER_MS", delay}},
                     nullptr,
                     kHostExited});
  }
  return cases;
}

void expect_shown(AppSession& session, const FailureCase& failure) {
  SCOPED_TRACE(failure.name);
  for (const auto& [name, value] : failure.env) session.set_env(name, value);
  if (failure.break_bundle) failure.break_bundle(session);
  auto& app = session.start();
  const testing::ToolRun shown = session.wait_for_page_text(failure.expected, kStartBound);
  EXPECT_TRUE(shown.succeeded()) << shown.err;
  quit(app);
  for (const auto& [name, value] : failure.env) session.set_env(name, "");
}

TEST(LaunchFailure, EachFailureOfAColdStartIsOnTheLaunchScreen) {
  std::vector<FailureCase> cases = host_exits();
  cases.push_back({"runtime.tar cannot be unpacked",
                   {},
                   [](const AppSession& session) {
                     ASSERT_TRUE(os::write_file(session.resources() + "/runtime.tar", "not a tar archive\n"));
                   },
                   {"Could not unpack Orvane's local runtime."}});
  cases.push_back({"node cannot be copied",
                   {},
                   [](const AppSession& session) {
                     ASSERT_TRUE(os::remove_file(session.resources() + "/node"));
                     ASSERT_TRUE(os::create_dir(session.resources() + "/node"));
                   },
                   {"Could not set up Orvane's runtime."}});
  for (const FailureCase& failure : cases) {
    // A fresh session each time: a cold start has no runtime of an earlier one.
    AppSession session;
    expect_shown(session, failure);
  }
}

TEST(LaunchFailure, EachFailureOfAWarmStartIsOnTheLaunchScreen) {
  AppSession session;
  auto& first = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  quit(first);
  for (const FailureCase& failure : host_exits()) {
    // The demo host ignores an empty variable, so the next case starts from a clean one.
    expect_shown(session, failure);
  }
}

}  // namespace
}  // namespace orvane
