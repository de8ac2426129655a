// The archive's transfer on a slow or broken link: it has no time limit, ends when it stalls,
// and the next check fetches only what is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "os/files.h"
#include "support/file_server.h"
#include "support/stream_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/feed_check.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFailed = "Could not check. Try again later";
constexpr std::string_view kInstalled = "Restart to update to 0.2.5";

// Bytes that gzip cannot shrink, so the archive is as large as its executable.
std::string incompressible(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::string read(const std::string& path) { return os::read_file(path).value_or("<missing>"); }

// A running stand-in bundle, a feed on one server and its archive streamed by another that
// misbehaves as each test sets it, with the real curl, tar and minisign.
class ResumedDownload : public ::testing::Test {
 public:
  void SetUp() override {
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    // The release the case before installed has proven itself: its trial is over.
    (void)os::remove_entry_if_present(data / "update-trial.json");
    (void)os::remove_all(data / "previous-bundle");
    publish(incompressible(300'000, 1));
    config.download_stall_limit = 2s;
  }

  // Packs and signs a 0.2.5 bundle whose executable is `executable`; the feed names it.
  void publish(const std::string& executable) {
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", executable);
    testing::pack(release.path(), "Orvane.app", release / "Orvane.app.tar.gz");
    archive = read(release / "Orvane.app.tar.gz");
    new_executable = executable;
    std::string signature = testing::sign(release / "Orvane.app.tar.gz");
    ASSERT_TRUE(os::write_file(www / "feed.json", testing::feed_json("0.2.5", archive_url, signature)));
  }

  std::string check() {
    return check_outcome_text(check_for_update(data.path(), config, [](const std::string&) {}), config.running_version);
  }
  std::string log() { return read(data / "updates.log"); }
  std::string running_executable() { return read(running_bundle + "/Contents/MacOS/orvane"); }
  std::string partial() { return data / "update-download/Orvane.app.tar.gz.part"; }

  testing::TempDir data, www, apps;
  testing::FileServer feed_server{www.path()};
  std::unique_ptr<testing::StreamServer> archive_server;
  std::string archive_url = "http://127.0.0.1:9/unset";
  std::string archive;
  std::string new_executable;
  std::string running_bundle = apps / "Orvane.app";
  UpdaterConfig config = testing::test_updater_config(feed_server.url("feed.json"), running_bundle);

  // Serves the archive by `plan` (its body filled in) at a new address the feed names.
  void serve_archive(testing::StreamPlan plan) {
    plan.body = archive;
    archive_server = std::make_unique<testing::StreamServer>(std::move(plan));
    archive_url = archive_server->url("Orvane.app.tar.gz");
    std::string feed = read(www / "feed.json");
    size_t start = feed.find("\"url\":\"") + 7;
    feed.replace(start, feed.find('"', start) - start, archive_url);
    ASSERT_TRUE(os::write_file(www / "feed.json", feed));
  }
};

// Far longer than the stall limit the check is given: a slow transfer is not a stalled one.
TEST_F(ResumedDownload, AReleaseServedAt60kBPerSecondInstalls_WithThrottledServer) {
  serve_archive({.bytes_per_second = 60'000, .piece = 4096});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check(), kInstalled) << log();
  EXPECT_GT(std::chrono::steady_clock::now() - started, 2 * config.download_stall_limit);
  EXPECT_EQ(running_executable(), new_executable);
  EXPECT_EQ(archive_server->bytes_sent(), archive.size());
  EXPECT_FALSE(os::entry_exists(data / "update-download"));
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

// A transfer cut off, or stalled for the whole stall limit, leaves what arrived; the next
// check asks for the rest alone, so the server sends the archive's bytes once in all.
TEST_F(ResumedDownload, AnInterruptedDownloadIsResumedByTheNextCheck_WithServerThatCutsOrStalls) {
  const uint64_t half = archive.size() / 2;
  struct Case {
    std::string name;
    testing::StreamPlan plan;
    uint64_t kept;
    std::string curl_code;
  };
  const Case cases[] = {
      {"closed at half", {.first_cut_at = half}, half, "curl: (18) "},
      {"stalled at half", {.first_stall_at = half}, half, "curl: (28) "},
      {"stalled before its first byte", {.first_stall_at = 0}, 0, "curl: (28) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    // The release the case before installed has proven itself: its trial is over.
    (void)os::remove_entry_if_present(data / "update-trial.json");
    (void)os::remove_all(data / "previous-bundle");
    (void)os::remove_file(data / "updates.log");
    serve_archive(c.plan);
    EXPECT_EQ(check(), kFailed);
    EXPECT_TRUE(log().starts_with("update check failed: " + c.curl_code)) << log();
    EXPECT_EQ(os::read_file(partial()).value_or("").size(), c.kept);
    EXPECT_EQ(running_executable(), "old");

    EXPECT_EQ(check(), kInstalled) << log();
    EXPECT_EQ(archive_server->bytes_sent(), archive.size());
    std::vector<std::string> ranges = {"", c.kept > 0 ? "bytes=" + std::to_string(c.kept) + "-" : ""};
    EXPECT_EQ(archive_server->ranges_asked(), ranges);
    EXPECT_EQ(running_executable(), new_executable);
    EXPECT_FALSE(os::entry_exists(data / "update-download"));
  }
}

TEST_F(ResumedDownload, AServerThatRefusesRangesGivesAFreshDownload_WithServerThatCutsAndIgnoresRanges) {
  const uint64_t half = archive.size() / 2;
  serve_archive({.honour_ranges = false, .first_cut_at = half});
  EXPECT_EQ(check(), kFailed);
  EXPECT_EQ(check(), kInstalled) << log();
  // The resumed request is answered with the whole archive, which curl refuses; the check
  // then asks again from the start.
  EXPECT_EQ(archive_server->ranges_asked(), (std::vector<std::string>{"", "bytes=" + std::to_string(half) + "-", ""}));
  EXPECT_EQ(running_executable(), new_executable);
  EXPECT_FALSE(os::entry_exists(data / "update-download"));
}

// What was fetched of a release the feed no longer offers is dropped, not resumed.
TEST_F(ResumedDownload, APartialDownloadOfAReleaseNoLongerOfferedIsDropped_WithServerThatCutsAtHalf) {
  struct Case {
    std::string name;
    std::function<void(ResumedDownload&)> change_feed;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"another build of the release",
       [](ResumedDownload& test) {
         test.publish(incompressible(300'000, 2));
         test.serve_archive({});
       },
       kInstalled},
      {"no newer release",
       [](ResumedDownload& test) { ASSERT_TRUE(os::write_file(test.www / "feed.json", R"({"version": "0.2.4"})")); },
       "Orvane 0.2.4 is up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    // The release the case before installed has proven itself: its trial is over.
    (void)os::remove_entry_if_present(data / "update-trial.json");
    (void)os::remove_all(data / "previous-bundle");
    publish(incompressible(300'000, 1));
    serve_archive({.first_cut_at = archive.size() / 2});
    EXPECT_EQ(check(), kFailed);
    ASSERT_TRUE(os::exists(partial()));
    c.change_feed(*this);
    EXPECT_EQ(check(), c.outcome) << log();
    if (c.outcome == kInstalled) {
      EXPECT_EQ(archive_server->ranges_asked(), std::vector<std::string>{""});
      EXPECT_EQ(running_executable(), new_executable);
    }
    EXPECT_FALSE(os::entry_exists(data / "update-download"));
  }
}

// A link in the partial archive's place is never written through: the archive is fetched
// anew beside it.
TEST_F(ResumedDownload, ALinkInThePartialArchivesPlaceIsNotWrittenThrough_WithServerThatCutsAtHalf) {
  serve_archive({.first_cut_at = archive.size() / 2});
  EXPECT_EQ(check(), kFailed);
  ASSERT_TRUE(os::write_file(www / "elsewhere", "untouched"));
  ASSERT_TRUE(os::remove_file(partial()));
  ASSERT_EQ(::symlink((www / "elsewhere").c_str(), partial().c_str()), 0);
  EXPECT_EQ(check(), kInstalled) << log();
  EXPECT_EQ(read(www / "elsewhere"), "untouched");
  EXPECT_EQ(archive_server->ranges_asked(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(running_executable(), new_executable);
}

// The program's own bounds, as curl is given them: no time limit for the archive, a stall
// after 60 s, and a resume from what is already there.
TEST_F(ResumedDownload, TheArchiveIsFetchedWithTheStallLimitAndResumed_WithRecordingCurlStandIn) {
  config = testing::test_updater_config(feed_server.url("feed.json"), running_bundle);
  std::string curl = data / "curl";
  ASSERT_TRUE(os::write_file(curl,
                             "#!/bin/sh\n"
                             "case \" $* \" in\n"
                             "  *' -o '*) printf '%s\\n' \"$@\" > " +
                                 www / "arguments" +
                                 "; echo 'curl: (22) gone' >&2; exit 22;;\n"
                                 "  *) cat " +
                                 www / "feed.json" +
                                 ";;\n"
                                 "esac\n",
                             0755));
  ASSERT_TRUE(os::set_permissions(curl, 0755));
  config.curl = curl;
  EXPECT_EQ(check(), kFailed);
  EXPECT_EQ(read(www / "arguments"), "-fsSL\n--speed-limit\n1\n--speed-time\n60\n--connect-timeout\n60\n-C\n-\n-o\n" +
                                         partial() + "\n" + archive_url + "\n");
  EXPECT_EQ(log(), "update check failed: curl: (22) gone\n\n");
}

}  // namespace
}  // namespace orvane::updater
