#include "updater/background_check.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

const BackgroundTimings kShort{.first_delay = 1ms, .interval = 1ms};

TEST(BackgroundCheck, EndsWithoutCheckingWhileAnUpdateIsReady) {
  testing::TempDir data;
  ASSERT_TRUE(os::write_file(data / "update-ready.json", R"({"version":"0.2.5"})"));
  int checks = 0;
  run_background_checks(data.path(), kShort, [&] { return ++checks, std::string("unused"); });
  EXPECT_EQ(checks, 0);
}

TEST(BackgroundCheck, EndsAfterTheCheckThatInstalls) {
  testing::TempDir data;
  const std::string results[] = {"Could not check. Try again later", "Orvane 0.2.4 is up to date",
                                 "Restart to update to 0.2.5"};
  int checks = 0;
  run_background_checks(data.path(), kShort, [&] { return results[checks++]; });
  EXPECT_EQ(checks, 3);
}

TEST(BackgroundCheck, EndsWhenAnotherCheckInstalledMeanwhile) {
  testing::TempDir data;
  int checks = 0;
  run_background_checks(data.path(), kShort, [&] {
    if (++checks == 2) (void)os::write_file(data / "update-ready.json", "{}");
    return std::string("Could not check. Try again later");
  });
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace orvane::updater
