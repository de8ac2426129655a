// The one rule by which every backend finds the app's data folder.
#include <gtest/gtest.h>

#include "webview/folders.h"

namespace orvane::webview {
namespace {

// Both folder settings come in as arguments, with null standing for an unset one, so no case
// depends on the environment of the test process.
TEST(UserDataDir, AnAbsoluteDataHomeIsUsedAndAnyOtherFallsBackToTheHomeFolder) {
  struct Case {
    std::string name;
    const char* data_home;
    const char* home;
    std::string folder;  // empty: no folder is known
  };
  // A data home that is not absolute is ignored rather than resolved: "share" with home
  // "/home/ada" gives "/home/ada/.local/share" plus the identifier, just as null and "" do.
  const Case cases[] = {
      {"absolute", "/data", "/home/ada", "/data/app.orvane.desktop"},
      {"unset", nullptr, "/home/ada", "/home/ada/.local/share/app.orvane.desktop"},
      {"empty", "", "/home/ada", "/home/ada/.local/share/app.orvane.desktop"},
      {"relative", "share", "/home/ada", "/home/ada/.local/share/app.orvane.desktop"},
      {"relative to this folder", "./share", "/home/ada", "/home/ada/.local/share/app.orvane.desktop"},
      {"relative and no home", "share", nullptr, ""},
      {"unset and home empty", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> folder = user_data_dir_from(c.data_home, c.home, "app.orvane.desktop");
    if (c.folder.empty()) {
      ASSERT_FALSE(folder);
      // A null home and an empty one must end in the same message.
      EXPECT_EQ(folder.error().text(), "no home folder is known (HOME is not set)");
    } else {
      ASSERT_TRUE(folder) << folder.error();
      EXPECT_EQ(*folder, c.folder);
    }
  }
}

}  // namespace
}  // namespace orvane::webview
