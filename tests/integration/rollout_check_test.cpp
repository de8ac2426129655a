// A release with a rollout, checked by installs on either side of it, against a real
// loopback server: what is fetched, what is installed and what is logged.
#include <gtest/gtest.h>

#include "os/files.h"
#include "support/file_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/feed_check.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point kNow = std::chrono::sys_days(std::chrono::year(2026) / 12 / 20) + 9h;

class RolloutCheck : public ::testing::Test {
 public:
  void SetUp() override {
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
    testing::pack(release.path(), "Orvane.app", www / "Orvane.app.tar.gz");
    signature = testing::sign(www / "Orvane.app.tar.gz");
    config.now = [] { return kNow; };
  }

  // A feed whose release started two days ago over `days` days (a share of 2/days).
  void serve(const std::string& extra) {
    std::string feed = testing::feed_json("0.2.5", server.url("Orvane.app.tar.gz"), signature);
    feed.insert(1, extra + ",");
    ASSERT_TRUE(os::write_file(www / "feed.json", feed));
  }
  // A fresh install placed at `hex` of the schedule (16 hexadecimal digits of 2^64ths); a
  // data folder of its own, since an installed update's trial would answer the next check.
  void place_install(const std::string& hex) {
    ASSERT_TRUE(os::remove_all(data.path()));
    ASSERT_TRUE(os::create_dir(data.path(), 0700));
    ASSERT_TRUE(os::write_file(data / "rollout-number", hex, 0600));
  }
  std::string check(CheckTrigger trigger = CheckTrigger::scheduled) {
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    return check_outcome_text(
        check_for_update(data.path(), config, [](const std::string&) {}, {}, trigger), config.running_version);
  }
  std::string log() { return os::read_file(data / "updates.log").value_or(""); }

  testing::TempDir data, www, apps;
  testing::FileServer server{www.path()};
  std::string running_bundle = apps / "Orvane.app";
  std::string signature;
  UpdaterConfig config = testing::test_updater_config(server.url("feed.json"), running_bundle);
};

TEST_F(RolloutCheck, AnInstallBeyondTodaysShareIsUpToDateUnlessThePersonOrTheReleaseInsists) {
  const std::string rollout = R"("rollout": {"start": "2026-12-18T09:00:00Z", "days": 4})";  // half of all installs
  struct Case {
    std::string name, feed_extra, install;
    CheckTrigger trigger;
    std::string outcome;
  };
  const Case cases[] = {
      {"inside today's share", rollout, "7000000000000000", CheckTrigger::scheduled, "Restart to update to 0.2.5"},
      {"beyond today's share", rollout, "9000000000000000", CheckTrigger::scheduled, "Orvane 0.2.4 is up to date"},
      {"beyond, asked from the tray", rollout, "9000000000000000", CheckTrigger::person, "Restart to update to 0.2.5"},
      {"beyond, critical release", rollout + R"(, "critical": true)", "ffffffffffffffff", CheckTrigger::scheduled,
       "Restart to update to 0.2.5"},
      {"beyond, critical false", rollout + R"(, "critical": false)", "ffffffffffffffff", CheckTrigger::scheduled,
       "Orvane 0.2.4 is up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.feed_extra);
    place_install(c.install);
    const int requests = server.requests();
    EXPECT_EQ(check(c.trigger), c.outcome);
    if (c.outcome.starts_with("Orvane")) {
      EXPECT_EQ(server.requests() - requests, 1) << "only the feed";
      EXPECT_EQ(*os::read_file(running_bundle + "/Contents/MacOS/orvane"), "old");
    }
    EXPECT_EQ(log(), "");
  }
}

// The second check of a run, on a data folder made anew, reads the same faulty rollout again
// and notes nothing.
TEST_F(RolloutCheck, AFaultyRolloutIsNoRolloutAndIsLoggedOncePerRun) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("rollout": {"start": "2026-12-21T09:00:00Z", "days": 4})", "its start 2026-12-21T09:00:00Z is in the future"},
      {R"("rollout": {"start": "2026-12-18T09:00:00Z", "days": 0})", "its days are not a positive number"},
  };
  for (const auto& [extra, reason] : cases) {
    SCOPED_TRACE(reason);
    serve(extra);
    place_install("ffffffffffffffff");
    EXPECT_EQ(check(), "Restart to update to 0.2.5");
    EXPECT_EQ(log(), "the release feed's rollout of 0.2.5 is ignored: " + reason + "\n");
    place_install("ffffffffffffffff");
    EXPECT_EQ(check(), "Restart to update to 0.2.5");
    EXPECT_EQ(log(), "");
  }
}

}  // namespace
}  // namespace orvane::updater
