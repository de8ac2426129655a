// Quitting the real app while its page holds an edit it has not saved: the page is asked,
// and the user decides; a quit signal asks nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "app_session.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;
constexpr const char* kDetail = "Changes you made may not be saved.";

// The app on the demo host's draft page, with `words` typed into the draft.
testing::RunningProcess& start_with_an_edit(AppSession& session, const std::string& words) {
  session.set_env("ORVANE_DEMO_DRAFT", "1");
  auto& app = session.start();
  EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  EXPECT_TRUE(session.wait_for_page_text({"Visits on this origin"}, kBound).succeeded());
  EXPECT_TRUE(session.type_into_page(app.pid(), words));
  EXPECT_TRUE(session.wait_for_page_text({words}, kBound).succeeded()) << "the edit is in the page";
  return app;
}

void expect_ended_with_status_zero(AppSession& session, testing::RunningProcess& app) {
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status) << "the app did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound)) << "the local host outlived the app";
}

TEST(QuitQuestion, TheTraysQuitAsksWhenThePageHasAnEditCancelKeepsItQuitEnds) {
  AppSession session;
  auto& app = start_with_an_edit(session, "unsaved words");

  ASSERT_TRUE(session.click_tray_entry("Quit Orvane"));
  ASSERT_TRUE(session.press_dialog_button(app.pid(), kDetail, "Cancel")) << "no question was asked";
  // Past the page's 2 s bound the app still runs, with its host and the edit.
  EXPECT_FALSE(app.wait_for_exit(3s)) << "Cancel must keep the app";
  EXPECT_TRUE(session.local_host_running());
  EXPECT_TRUE(session.wait_for_page_text({"unsaved words"}, kBound).succeeded()) << "Cancel must keep the edit";

  ASSERT_TRUE(session.click_tray_entry("Quit Orvane"));
  ASSERT_TRUE(session.press_dialog_button(app.pid(), kDetail, "Quit"));
  expect_ended_with_status_zero(session, app);
}

TEST(QuitQuestion, AQuitSignalAsksNothingAndEndsAtOnce) {
  AppSession session;
  auto& app = start_with_an_edit(session, "more words");
  app.signal(SIGTERM);
  expect_ended_with_status_zero(session, app);
}

}  // namespace
}  // namespace orvane
