// The real app meeting what an earlier run, a crash or another user left in and around its
// data folder: a stale host.json whose port another process now answers on, and links,
// FIFOs and files in the places of its own entries; and where that folder is when the
// environment names one relative to wherever the app was started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_session.h"
#include "os/files.h"
#include "support/local_host_support.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::quit;

void create_data_folder(const AppSession& session) {
  ASSERT_TRUE(os::create_dir_all(session.data_dir()));
  ASSERT_TRUE(os::set_permissions(session.data_dir(), 0700));
}

TEST(DataFolder, AForeignListenerOnTheStalePortNeverGetsTheWindow) {
  testing::ForeignListener foreign;
  AppSession session;
  create_data_folder(session);
  ASSERT_TRUE(os::write_file(session.data_dir() + "/host.json", "{\"port\":" + std::to_string(foreign.port()) + "}"));

  auto& app = session.start();
  // The interface is asked of the app's own host, and the foreign one was never even probed.
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  EXPECT_EQ(foreign.answered(), 0u);
  EXPECT_NE(os::read_file(session.data_dir() + "/host.json").value_or(""),
            "{\"port\":" + std::to_string(foreign.port()) + "}");
  quit(app);
}

TEST(DataFolder, LinksAndOddEntriesInTheAppsPlacesDoNotStopTheStart) {
  AppSession session;
  const std::string data = session.data_dir();
  create_data_folder(session);
  const std::string elsewhere = session.temp_path("elsewhere.log");
  ASSERT_TRUE(os::write_file(elsewhere, "kept\n"));
  ASSERT_EQ(::symlink(elsewhere.c_str(), (data + "/daemon.log").c_str()), 0);
  ASSERT_EQ(::symlink(session.temp_path("gone").c_str(), (data + "/runtime-staging").c_str()), 0);
  ASSERT_EQ(::symlink(session.temp_path("gone").c_str(), (data + "/bin").c_str()), 0);
  ASSERT_EQ(::mkfifo((data + "/host.json").c_str(), 0600), 0);

  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  EXPECT_EQ(os::read_file(elsewhere).value_or(""), "kept\n");
  EXPECT_EQ(os::entry_kind(data + "/daemon.log").value(), os::EntryKind::regular);
  EXPECT_EQ(os::entry_kind(data + "/bin").value(), os::EntryKind::directory);
  EXPECT_FALSE(os::exists(session.temp_path("gone")));
  quit(app);
}

TEST(DataFolder, ARelativeDataHomeIsIgnoredForTheHomeFoldersByTheAppAndItsWebEngine) {
  AppSession session;
  // Taken relative to the folder the app starts in, "share" would be the session's usual
  // data folder; ignored, the data goes to the home folder's.
  session.set_env("XDG_DATA_HOME", "share");
  session.set_env("HOME", session.temp_path("home"));
  const std::string data = session.temp_path("home/.local/share/app.orvane.desktop");
  auto& app = session.start("/bin/sh", {"-c", "cd \"$1\" && exec \"$0\"", session.executable(), session.temp_path("")});
  EXPECT_TRUE(testing::wait_until(
      [&] { return os::read_file(data + "/daemon.log").value_or("").find(kOnboardingRequest) != std::string::npos; },
      kStartBound));
  // The web engine's storage goes there too, and nothing at all to the relative folder.
  EXPECT_TRUE(testing::wait_until([&] { return os::exists(data + "/storage"); }, kStartBound));
  EXPECT_FALSE(os::exists(session.temp_path("share")));
  quit(app);
}

}  // namespace
}  // namespace orvane
