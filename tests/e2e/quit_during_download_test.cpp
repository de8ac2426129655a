// The real app quit while the tray's "Check for updates" downloads an archive from a
// stand-in server that sends it slowly: the check's curl is ended by the quit itself, so the
// app ends as any quit does, never through its "workers still running" path, and no curl of
// that download outlives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "app_session.h"
#include "os/files.h"
#include "support/file_server.h"
#include "support/stream_server.h"
#include "support/update_fixtures.h"

namespace orvane {
namespace {

TEST(QuitDuringDownload, EndsTheDownloadWithTheAppAndNotThroughItsLastResort_WithSlowArchiveServer) {
  testing::AppSession session;
  const std::string www = session.temp_path("www");
  ASSERT_TRUE(os::create_dir_all(www));
  testing::FileServer feed_server(www);
  // Half a kilobyte a second: the archive would take days.
  testing::StreamServer archive_server({.body = "x", .endless = true, .bytes_per_second = 512, .piece = 512});
  const std::string archive = archive_server.url("Orvane.app.tar.gz");
  ASSERT_TRUE(os::write_file(www + "/latest.json", testing::feed_json("0.2.5", archive, "c2lnbmF0dXJl")));
  session.set_env("ORVANE_UPDATE_URL", feed_server.url("latest.json"));
  const std::string errors = session.temp_path("errors");
  auto& app = session.start_writing_errors_to(errors);
  ASSERT_TRUE(session.wait_for_daemon_log(testing::kOnboardingRequest, 1, testing::kStartBound));

  ASSERT_TRUE(session.click_tray_entry("Check for updates"));
  ASSERT_TRUE(testing::wait_until(
      [&] { return archive_server.bytes_sent() > 0 && testing::process_running_with(archive); }, testing::kStepBound));
  app.signal(SIGTERM);
  std::optional<int> status = app.wait_for_exit(testing::kStepBound);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  std::string said = os::read_file(errors).value_or("");
  EXPECT_EQ(said.find("workers still running"), std::string::npos) << said;
  EXPECT_FALSE(testing::process_running_with(archive));
}

}  // namespace
}  // namespace orvane
