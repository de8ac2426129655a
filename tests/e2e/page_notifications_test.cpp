// The page's notifications in the real app: the local host's page is granted them and they
// reach the desktop under the app's name and icon, a click on one brings the hidden window
// back, and the same page under another origin of the same host is refused. The desktop is
// a recorder on the session's private bus.
#include <gtest/gtest.h>

#include <thread>

#include "app_session.h"
#include "desktop_recorder.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::DesktopRecorder;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::kStepBound;

TEST(PageNotifications, OnlyTheLocalHostsPageNotifiesAndAClickBringsTheWindowBack) {
  AppSession session;
  DesktopRecorder recorder(session);
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  ASSERT_TRUE(session.activate_on_page({"Files and exports"}, kStepBound).succeeded());
  ASSERT_TRUE(session.wait_for_page_text({"Notifications: not asked"}, kStepBound).succeeded());

  ASSERT_TRUE(session.activate_on_page({"Notify me"}, kStepBound).succeeded());
  EXPECT_TRUE(session.wait_for_page_text({"Notifications: granted"}, kStepBound).succeeded());
  auto notices = recorder.wait_for_notices(1, kStepBound);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].summary, "Draft saved");
  EXPECT_EQ(notices[0].body, "Your notes are safe.");
  EXPECT_EQ(notices[0].app_name, "Orvane");
  EXPECT_EQ(notices[0].desktop_entry, "app.orvane.desktop");
  EXPECT_FALSE(notices[0].app_icon.empty());

  // Closed, the window hides; the click on the notification brings it back, and the page
  // hears of the click.
  ASSERT_TRUE(session.request_close(app.pid()));
  ASSERT_TRUE(testing::wait_until([&] { return session.visible_windows(app.pid()).empty(); }, kStepBound));
  ASSERT_TRUE(recorder.invoke(notices[0].id, "default"));
  EXPECT_TRUE(testing::wait_until([&] { return !session.visible_windows(app.pid()).empty(); }, kStepBound));
  EXPECT_TRUE(session.wait_for_page_text({"Notifications: clicked"}, kStepBound).succeeded());

  // The same page from 127.0.0.1: the window may show it, but it is not the local host's origin.
  ASSERT_TRUE(session.activate_on_page({"Open this page on 127.0.0.1"}, kStepBound).succeeded());
  ASSERT_TRUE(session.wait_for_daemon_log("GET /desktop/files 127.0.0.1:", 1, kStepBound));
  ASSERT_TRUE(session.wait_for_page_text({"Notifications: not asked"}, kStepBound).succeeded());
  ASSERT_TRUE(session.activate_on_page({"Notify me"}, kStepBound).succeeded());
  EXPECT_TRUE(session.wait_for_page_text({"Notifications: denied"}, kStepBound).succeeded());
  // Time for a notification that should not come.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(recorder.notices().size(), 1u);
  testing::quit(app);
}

}  // namespace
}  // namespace orvane
