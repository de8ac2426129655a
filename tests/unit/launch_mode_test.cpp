/*
 * Checks how a launch is judged cold or warm, and the window that follows from it. The mode comes
 * from comparing an identity file in the resource folder with one in the data folder; it selects
 * the page address, which the window's settings carry.
 */
#include <gtest/gtest.h>

#include "os/files.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"

namespace orvane::shell {
namespace {

struct LaunchModeCase {
  const char* name;
  bool resources_found;
  std::optional<std::string> shipped;   // runtime-id.txt in the resource folder
  std::optional<std::string> recorded;  // runtime/build-id in the data folder
  LaunchMode expected;
};

TEST(LaunchMode, FollowsTheIdentityFiles) {
  // The identities are compared byte for byte, so one line break too many makes a cold launch. The
  // two sides fail differently: without a usable shipped identity there is nothing to compare and
  // the launch is warm, while a missing or unreadable recorded one makes it cold.
  const LaunchModeCase cases[] = {
      {"first run: nothing recorded", true, "build-7", std::nullopt, LaunchMode::cold},
      {"recorded equals shipped", true, "build-7", "build-7", LaunchMode::warm},
      {"differs by a trailing line break", true, "build-7", "build-7\n", LaunchMode::cold},
      {"two empty identities are equal", true, "", "", LaunchMode::warm},
      {"different build", true, "build-8", "build-7", LaunchMode::cold},
      {"shipped identity unreadable", true, std::nullopt, "build-7", LaunchMode::warm},
      {"shipped identity not UTF-8", true, std::string("\xff\xfe"), "build-7", LaunchMode::warm},
      {"recorded identity not UTF-8", true, "build-7", std::string("build-7\xff"), LaunchMode::cold},
      {"no resource folder", false, "build-7", "build-7", LaunchMode::warm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no identity file is left over from the one before.
    testing::TempDir temp;
    std::string resources = temp / "Resources";
    std::string data = temp / "data";
    ASSERT_TRUE(os::create_dir_all(resources));
    ASSERT_TRUE(os::create_dir_all(data + "/runtime"));
    // No value means no file, which differs from an empty one: two empty files are equal and give
    // a warm launch.
    if (c.shipped) {
      ASSERT_TRUE(os::write_file(resources + "/runtime-id.txt", *c.shipped));
    }
    if (c.recorded) {
      ASSERT_TRUE(os::write_file(data + "/runtime/build-id", *c.recorded));
    }
    // The folder is passed as a Result so that a failed search reaches the choice as well. Both
    // arms name the type because the conditional needs a common one.
    Result<std::string> resolved = c.resources_found
                                       ? Result<std::string>(resources)
                                       : Result<std::string>(failure("Orvane could not find its own files."));
    EXPECT_EQ(choose_launch_mode(resolved, data), c.expected);
  }
}

TEST(LaunchMode, PageAddresses) {
  EXPECT_EQ(launch_page(LaunchMode::cold), "index.html");
  EXPECT_EQ(launch_page(LaunchMode::warm), "index.html?warm");
}

TEST(MainWindowSpec, CarriesTheFixedSettings) {
  auto spec = main_window_spec(LaunchMode::warm);
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.page, "index.html?warm");
  EXPECT_EQ(spec.title, "Orvane");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(1280, 850));
  EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height), std::make_pair(760, 600));
  EXPECT_EQ(spec.background.red, 251);
  EXPECT_EQ(spec.background.green, 250);
  EXPECT_EQ(spec.background.blue, 247);
  EXPECT_EQ(spec.background.alpha, 255);
  // Only the presence of the two handlers is checked here, not what they do.
  EXPECT_TRUE(spec.on_navigation);
  EXPECT_TRUE(spec.on_page_load);
}

}  // namespace
}  // namespace orvane::shell
