/*
 * Runs the background update loop on a temporary data folder with a scripted check, and counts how
 * often the check is called. The loop has to end when update-ready.json is in the folder, when a
 * check reports an install, or when a stop is requested. The first three tests call it on their
 * own thread with an empty stop token, which can never ask for a stop, so they return only if the
 * loop ends by itself.
 */
#include <gtest/gtest.h>

#include <thread>

#include "os/files.h"
#include "shell/update_flow.h"
#include "support/temp_dir.h"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;
using Kind = updater::CheckOutcome::Kind;

const UpdateTimings kShort{.first_delay = 1ms, .interval = 1ms};

TEST(BackgroundCheck, EndsWithoutCheckingWhileAnUpdateIsReady) {
  testing::TempDir data;
  ASSERT_TRUE(os::write_file(data / "update-ready.json", R"({"version":"0.2.5"})"));
  int checks = 0;
  run_background_checks(data.path(), kShort, [&] { return ++checks, updater::CheckOutcome{}; }, {});
  EXPECT_EQ(checks, 0);
}

TEST(BackgroundCheck, EndsAfterTheCheckThatInstalls) {
  testing::TempDir data;
  // Neither a failed check nor an up-to-date one may end the loop, so the count reaches 3.
  const updater::CheckOutcome outcomes[] = {{Kind::failed, ""}, {Kind::up_to_date, ""}, {Kind::installed, "0.2.5"}};
  int checks = 0;
  run_background_checks(data.path(), kShort, [&] { return outcomes[checks++]; }, {});
  EXPECT_EQ(checks, 3);
}

TEST(BackgroundCheck, EndsWhenAnotherCheckInstalledMeanwhile) {
  testing::TempDir data;
  int checks = 0;
  run_background_checks(data.path(), kShort,
                        [&] {
                          // Both checks return the same default outcome, so only the file written
                          // during the second can end the loop.
                          if (++checks == 2) (void)os::write_file(data / "update-ready.json", "{}");
                          return updater::CheckOutcome{};
                        },
                        {});
  EXPECT_EQ(checks, 2);
}

// The hour between checks must not hold up the application's exit.
TEST(BackgroundCheck, AStopRequestEndsEitherWaitAtOnce) {
  testing::TempDir data;
  // With 3600s the stop falls in the first wait, before any check; with 0s one check runs and the
  // stop falls in the interval after it.
  for (auto first_delay : {3600s, 0s}) {
    SCOPED_TRACE(first_delay.count());
    std::stop_source stop;
    int checks = 0;
    std::jthread loop([&] {
      run_background_checks(
          data.path(), {.first_delay = first_delay, .interval = 3600s},
          [&] { return ++checks, updater::CheckOutcome{}; }, stop.get_token());
    });
    std::this_thread::sleep_for(50ms);
    auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    // Joining first also makes it sound to read `checks`, a plain int the other thread writes.
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(checks, first_delay == 0s ? 1 : 0);
  }
}

}  // namespace
}  // namespace orvane::shell
