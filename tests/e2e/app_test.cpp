// The real app in a real bundle under Xvfb, with a private session bus and data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;

struct FileIdentity {
  ino_t inode;
  timespec modified;
  bool operator==(const FileIdentity& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileIdentity identity_of(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim};
}

void quit_with_sigterm(AppSession& session, testing::RunningProcess& app) {
  app.signal(SIGTERM);
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status) << "the app did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound)) << "the local host outlived the app";
}

TEST(App, FirstStartUnpacksTheRuntimeAndShowsTheProductsInterface) {
  AppSession session;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));

  const std::string data = session.data_dir();
  EXPECT_EQ(os::read_file(data + "/runtime/build-id").value(),
            os::read_file(session.resources() + "/runtime-id.txt").value());
  EXPECT_EQ(os::read_file(data + "/bin/node-id").value(), os::read_file(session.resources() + "/node-id.txt").value());
  EXPECT_EQ(os::permissions_of(data + "/bin/node").value(), 0755u);
  EXPECT_EQ(os::permissions_of(data).value(), 0700u);
  EXPECT_EQ(os::permissions_of(data + "/daemon.log").value() & 0777, 0600u);
  EXPECT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).size() == 1; }, kBound));
  session.save_screenshot("app-onboarding");

  // SIGTERM is how the system asks an app to quit here: the same exit path stops the host.
  quit_with_sigterm(session, app);
}

TEST(App, LaterStartsCopyOnlyWhatChanged) {
  AppSession session;
  const std::string data = session.data_dir();
  quit_with_sigterm(session, [&]() -> testing::RunningProcess& {
    auto& first = session.start();
    EXPECT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
    return first;
  }());
  auto runtime_before = identity_of(data + "/runtime");
  auto node_before = identity_of(data + "/bin/node");

  auto& second = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 2, kStartBound));
  quit_with_sigterm(session, second);
  EXPECT_EQ(identity_of(data + "/runtime"), runtime_before) << "a warm start unpacks nothing";
  EXPECT_EQ(identity_of(data + "/bin/node"), node_before) << "a warm start copies nothing";

  // A new Node build in an otherwise unchanged bundle: only the executable is copied again.
  ASSERT_TRUE(os::remove_file(session.resources() + "/node-id.txt"));
  ASSERT_TRUE(os::write_file(session.resources() + "/node-id.txt", "node-next"));
  auto& third = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 3, kStartBound));
  quit_with_sigterm(session, third);
  EXPECT_EQ(identity_of(data + "/runtime"), runtime_before);
  EXPECT_FALSE(identity_of(data + "/bin/node") == node_before);
  EXPECT_EQ(os::read_file(data + "/bin/node-id").value(), "node-next");
}

TEST(App, TrayMenuReadAndUsedOverDBus) {
  AppSession session;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));

  // Every connection the app holds on the session bus answers a tray host's Introspect; the
  // accessibility bridge's own connection once left every such call to its timeout.
  auto introspected = session.tray_menu_call("introspect", {});
  ASSERT_TRUE(introspected.succeeded()) << introspected.err;
  std::vector<std::string> answers = testing::tray_entries(introspected.out);
  EXPECT_GE(answers.size(), 1u);
  for (const std::string& answer : answers) EXPECT_EQ(answer, "answered") << introspected.out;

  auto layout = session.tray_menu_call("layout", {});
  ASSERT_TRUE(layout.succeeded()) << layout.err;
  EXPECT_EQ(testing::tray_entries(layout.out),
            (std::vector<std::string>{"Open Orvane|enabled|standard", "Check for updates|enabled|standard",
                                      "Orvane 0.2.4|disabled|standard", "|enabled|separator",
                                      "Quit Orvane|enabled|standard"}));

  // A close request through the window manager's protocol hides the window; the host runs on.
  ASSERT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).size() == 1; }, kBound));
  ASSERT_TRUE(session.request_close(app.pid()));
  ASSERT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).empty(); }, kBound));
  EXPECT_TRUE(session.local_host_running());
  EXPECT_FALSE(app.wait_for_exit(500ms)) << "closing the window must not end the app";

  // The disabled version line is only a label, even when its event arrives over D-Bus.
  ASSERT_TRUE(session.click_tray_entry("Orvane 0.2.4"));
  ASSERT_TRUE(session.click_tray_entry("Open Orvane"));
  ASSERT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).size() == 1; }, kBound));
  EXPECT_FALSE(os::exists(session.data_dir() + "/restart-requested"));

  ASSERT_TRUE(session.click_tray_entry("Quit Orvane"));
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
}

TEST(App, ASecondLaunchHandsOverAndShowsTheFirstWindow) {
  AppSession session;
  auto& first = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  ASSERT_TRUE(wait_until([&] { return session.visible_windows(first.pid()).size() == 1; }, kBound));
  // The onboarding page's own load shows the window when it finishes, which may come just
  // after a close; the close is asked again until the window stays hidden.
  ASSERT_TRUE(wait_until(
      [&] {
        return session.request_close(first.pid()) &&
               wait_until([&] { return session.visible_windows(first.pid()).empty(); }, 1s);
      },
      kBound));

  auto& second = session.start();
  auto status = second.wait_for_exit(kBound);
  ASSERT_TRUE(status) << "the second launch must end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(session.visible_windows(second.pid()).empty());
  EXPECT_TRUE(wait_until([&] { return session.visible_windows(first.pid()).size() == 1; }, kBound));
  EXPECT_EQ(session.daemon_log_count(kOnboardingRequest), 1u) << "no second local host";

  quit_with_sigterm(session, first);
}

TEST(App, AnAppKilledOutrightLeavesNoLocalHost) {
  AppSession session;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  ASSERT_TRUE(session.local_host_running());
  // SIGKILL to the app alone: its process group would take the host too, so aim at the pid.
  ::kill(app.pid(), SIGKILL);
  ASSERT_TRUE(app.wait_for_exit(kBound));
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
}

}  // namespace
}  // namespace orvane
