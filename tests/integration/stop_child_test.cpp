// A stop asked for while a child runs ends the child at once, whoever owns it, and the wait
// gives its end by SIGKILL: a plain run, a streamed run of the real curl fetching an archive
// from a server that sends it slowly, and a whole update check in that download.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "os/files.h"
#include "os/guardian.h"
#include "os/spawn.h"
#include "support/processes.h"
#include "support/stream_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/curl_runner.h"
#include "updater/feed_check.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;

struct Owner {
  std::string name;
  std::shared_ptr<os::Guardian> guardian;
};

std::vector<Owner> owners() {
  Result<std::shared_ptr<os::Guardian>> guardian = os::Guardian::start();
  EXPECT_TRUE(guardian) << guardian.error().text();
  return {{"our own child", nullptr}, {"the guardian's child", guardian.value_or(nullptr)}};
}

bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// An archive that would take a day to arrive.
testing::StreamPlan slow_archive() { return {.body = "x", .endless = true, .bytes_per_second = 512, .piece = 512}; }

TEST(StopEndsTheChild, RunAndWait) {
  for (const Owner& owner : owners()) {
    SCOPED_TRACE(owner.name);
    testing::TempDir tmp;
    const std::string started = tmp / "started";
    std::stop_source stop;
    std::jthread asker([&] {
      if (testing::wait_until([&] { return os::exists(started); }, kBound)) stop.request_stop();
    });
    Result<int> status = os::run_and_wait(
        {.program = "/bin/sh", .args = {"-c", "touch \"$0\"; exec sleep 600", started}, .owner = owner.guardian},
        stop.get_token());
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_TRUE(killed(*status)) << os::describe_wait_status(*status);
  }
}

TEST(StopEndsTheChild, RunCurlInADownloadFromASlowServer) {
  for (const Owner& owner : owners()) {
    SCOPED_TRACE(owner.name);
    testing::TempDir tmp;
    testing::StreamServer server(slow_archive());
    std::stop_source stop;
    std::jthread asker([&] {
      if (testing::wait_until([&] { return server.bytes_sent() > 0; }, kBound)) stop.request_stop();
    });
    auto end = updater::run_curl({"-o", tmp / "archive", server.url("Orvane.app.tar.gz")}, {}, "/usr/bin/curl",
                                 owner.guardian, stop.get_token());
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_TRUE(killed(end->status)) << os::describe_wait_status(end->status);
  }
}

// Ended by the application's end, the check is no failure to report, and what it fetched
// stays for the next check to resume.
TEST(StopEndsTheChild, UpdateCheckInItsDownloadLogsNothingAndKeepsThePart) {
  testing::TempDir data, www, apps;
  testing::StreamServer archive(slow_archive());
  testing::make_bundle(apps / "Orvane.app", "app.orvane.desktop", "0.2.4");
  const std::string feed = www / "feed.json";
  ASSERT_TRUE(os::write_file(feed, testing::feed_json("0.2.5", archive.url("Orvane.app.tar.gz"), "c2lnbmF0dXJl")));
  updater::UpdaterConfig config = testing::test_updater_config("file://" + feed, apps / "Orvane.app");
  const std::string part = data / "update-download/Orvane.app.tar.gz.part";
  std::stop_source stop;
  std::jthread asker([&] {
    if (testing::wait_until([&] { return os::entry_size(part).value_or(0) > 0; }, kBound)) stop.request_stop();
  });
  updater::CheckOutcome outcome =
      updater::check_for_update(data.path(), config, [](const std::string&) {}, stop.get_token());
  EXPECT_EQ(outcome.kind, updater::CheckOutcome::Kind::failed);
  EXPECT_FALSE(os::exists(data / "updates.log")) << os::read_file(data / "updates.log").value_or("");
  EXPECT_TRUE(os::exists(part));
}

}  // namespace
}  // namespace orvane
