// The real app whose web process is killed from outside, as a crash would end it: the window
// must show the product's interface again. (A web process killed in its first instant, before
// it has told the engine who it is, makes the engine itself end the app; a window on its way
// to a page when its process ends is shown in the toolkit's own suite, with a held page.)
#include <gtest/gtest.h>
#include <signal.h>

#include "app_session.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

TEST(WebProcessKilled, TheWindowShowsTheInterfaceAgain) {
  AppSession session;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  std::vector<pid_t> killed = testing::live_children_running(app.pid(), "WebKitWebProcess");
  ASSERT_FALSE(killed.empty());
  for (pid_t pid : killed) ::kill(pid, SIGKILL);
  EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 2, kStartBound));
  EXPECT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).size() == 1; }, testing::kStepBound));
  testing::quit(app);
}

}  // namespace
}  // namespace orvane
