// The staged rollout: the schedule read from the feed, each install's own number, and the
// share of a population of installs that a release reaches day by day.
#include "updater/rollout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/json_reader.h"
#include "os/entropy.h"
#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

// The same moment as the start written in most schedules below. The tests pass their own time in,
// so the real clock plays no part.
const WallClock::time_point kStart = std::chrono::sys_days(std::chrono::year(2026) / 12 / 18) + 9h;

// Wraps a schedule in a minimal feed. An ASSERT cannot be used in a function that returns a value,
// so bad JSON is reported by EXPECT and an empty value is returned.
json::Value feed(const std::string& rollout) {
  auto value = json::parse_or_text(R"({"version": "0.2.5", "rollout": )" + rollout + "}");
  EXPECT_TRUE(value) << value.error();
  return value.value_or(json::Value());
}

// Each simulated install draws its number as an install does, from the entropy source.
TEST(Rollout, TenThousandInstallsFollowTheScheduleWithinTwoPoints) {
  // Drawn once and used for all the schedules, as a real install also keeps one number.
  std::vector<double> numbers;
  for (int i = 0; i < 10000; ++i) numbers.push_back(rollout_number_of(os::random_u64().value()));
  for (int days = 1; days <= 7; ++days) {
    // The reading time is the end of the schedule, safely after its start, because a start in the
    // future would give no rollout to dereference.
    Rollout rollout = *read_rollout(feed(R"({"start": "2026-12-18T09:00:00Z", "days": )" + std::to_string(days) + "}"),
                                    kStart + 24h * days)
                           .rollout;
    for (double elapsed : {0.1, 0.25, 0.5, 0.75, 0.9, 1.0, 1.5}) {
      SCOPED_TRACE(std::to_string(days) + " days, " + std::to_string(elapsed) + " of them passed");
      // The product is a duration in fractions of an hour and must be cast to the clock's own
      // unit. For 2 days and 0.25 it comes to 12 hours.
      const auto now = kStart + std::chrono::duration_cast<WallClock::duration>(24h * days * elapsed);
      const double share = rollout_share(rollout, now);
      // The share grows in a straight line and stops at 1, so 1.5 of the days still gives 1.
      EXPECT_DOUBLE_EQ(share, std::min(elapsed, 1.0));
      // An install is reached once its number lies below the share. Numbers are below 1, so a full
      // share reaches them all.
      const auto open = std::count_if(numbers.begin(), numbers.end(), [&](double n) { return n < share; });
      // With 10000 random draws the standard deviation is at most half a point, so a margin of two
      // points is at least four of them and chance rarely breaks the test.
      EXPECT_NEAR(100.0 * static_cast<double>(open) / 10000, 100 * share, 2.0);
    }
  }
}

TEST(Rollout, StepsGiveTheShareFromEachStepOn) {
  Rollout rollout =
      *read_rollout(feed(R"({"start": "2026-12-18T09:00:00Z", "steps": [[0, 5], [1, 20], [3, 100]]})"), kStart + 1h)
           .rollout;
  // Pairs of hours on both sides of a step: at 23h the first 5 percent still holds, and at 24h the
  // step [1, 20] takes over. After the last step its share stays.
  const std::pair<std::chrono::hours, double> cases[] = {{0h, 0.05}, {23h, 0.05}, {24h, 0.2},
                                                         {71h, 0.2}, {72h, 1.0},  {500h, 1.0}};
  for (auto [elapsed, share] : cases) {
    SCOPED_TRACE(elapsed.count());
    EXPECT_DOUBLE_EQ(rollout_share(rollout, kStart + elapsed), share);
  }
}

TEST(Rollout, AFaultyScheduleIsNoRolloutWithItsReason) {
  // Read one hour after kStart, so the first row's start is still 23 hours ahead. A date must
  // exist in the calendar, which 30 February does not, and a number of days written as a string is
  // refused.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"start": "2026-12-19T09:00:00Z", "days": 3})", "its start 2026-12-19T09:00:00Z is in the future"},
      {R"({"start": "2026-12-18T09:00:00Z", "days": 0})", "its days are not a positive number"},
      {R"({"start": "2026-12-18T09:00:00Z", "days": -2})", "its days are not a positive number"},
      {R"({"start": "2026-12-18T09:00:00Z", "days": "7"})", "its days are not a positive number"},
      {R"({"start": "2026-12-18T09:00:00Z"})", "its days are not a positive number"},
      {R"({"start": "18 December 2026", "days": 3})", "its start is not a time like 2026-12-18T09:00:00Z"},
      {R"({"start": "2026-02-30T09:00:00Z", "days": 3})", "its start is not a time like 2026-12-18T09:00:00Z"},
      {R"({"days": 3})", "its start is not a time like 2026-12-18T09:00:00Z"},
      {R"({"start": "2026-12-18T09:00:00Z", "steps": [[1, 20], [0, 5]]})",
       "its steps are not a list of [days, percent] in growing days"},
      {R"({"start": "2026-12-18T09:00:00Z", "steps": [[0, 120]]})",
       "its steps are not a list of [days, percent] in growing days"},
  };
  for (const auto& [rollout, reason] : cases) {
    SCOPED_TRACE(rollout);
    RolloutReading reading = read_rollout(feed(rollout), kStart + 1h);
    EXPECT_FALSE(reading.rollout);
    EXPECT_EQ(reading.ignored_because, reason);
  }
  // A feed without a schedule is not at fault, so no reason is given.
  EXPECT_EQ(read_rollout(json::parse_or_text(R"({"version": "0.2.5"})").value(), kStart).ignored_because, "");
}

TEST(Rollout, AnInstallKeepsItsNumberInAFileOnlyItsOwnerReads) {
  testing::TempDir data;
  ::umask(022);
  const double number = install_rollout_number(data.path()).value();
  EXPECT_EQ(install_rollout_number(data.path()).value(), number);
  struct stat info;
  ASSERT_EQ(::stat((data / "rollout-number").c_str(), &info), 0);
  // Under the umask set above, a file created with the usual 0666 would end up as 0644, so 0600
  // shows that the mode was chosen on purpose.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(os::read_file(data / "rollout-number")->size(), 16u);

  // A file that others can read keeps its number, but the next call narrows its mode again.
  ASSERT_TRUE(os::set_permissions(data / "rollout-number", 0644));
  EXPECT_EQ(install_rollout_number(data.path()).value(), number);
  EXPECT_EQ(*os::permissions_of(data / "rollout-number"), 0600u);

  // Text that is no number is replaced by a new draw, which is stored, so that the later call
  // gives the same one.
  ASSERT_TRUE(os::write_file(data / "rollout-number", "not a number"));
  const double remade = install_rollout_number(data.path()).value();
  EXPECT_GE(remade, 0.0);
  EXPECT_LT(remade, 1.0);
  EXPECT_EQ(install_rollout_number(data.path()).value(), remade);
}

}  // namespace
}  // namespace orvane::updater
