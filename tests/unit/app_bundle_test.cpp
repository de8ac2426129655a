/*
 * Checks how application bundles are recognised by name: whether one name has the extension, which
 * bundle a path lies in, and which entry of a folder counts as one. The first two cases pass plain
 * strings; only the last makes entries on disk, in a temporary folder of its own.
 */
#include "updater/app_bundle.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

TEST(AppBundle, ExtensionIsExactlyAppAfterTheLastDot) {
  struct Case {
    std::string name;
    bool is_app;
  };
  // A name that is nothing but the extension does not count, and case matters.
  const Case cases[] = {{"Orvane.app", true},      {"a.b.app", true}, {".app", false},        {"Orvane.APP", false},
                        {"Orvane.app.bak", false}, {"app", false},    {"Orvane.apps", false}, {"x.app", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_app_extension(c.name), c.is_app);
  }
}

TEST(AppBundle, FindsNearestBundleAmongPathAndAncestors) {
  struct Case {
    std::string path;
    std::optional<std::string> bundle;
  };
  // With one bundle inside another the inner one wins, being nearer to the executable. A folder
  // named just ".app" is passed over here too.
  const Case cases[] = {
      {"/Applications/Orvane.app/Contents/MacOS/orvane", "/Applications/Orvane.app"},
      {"/a/Outer.app/Contents/Inner.app/Contents/MacOS/orvane", "/a/Outer.app/Contents/Inner.app"},
      {"/a/Orvane.app", "/a/Orvane.app"},
      {"/home/me/build/orvane", std::nullopt},
      {"/", std::nullopt},
      {"relative/Orvane.app/Contents/MacOS/orvane", "relative/Orvane.app"},
      {"orvane", std::nullopt},
      {"/x/.app/Contents/MacOS/orvane", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(find_app_bundle(c.path), c.bundle);
  }
}

TEST(AppBundle, FirstAppInFolderTakesAnyEntryByNameAtTopLevelOnly) {
  testing::TempDir dir;
  ASSERT_TRUE(os::create_dir_all(dir / "nested/Orvane.app"));
  // Finding nothing is a success holding no value, unlike the missing folder below, which is an
  // error.
  EXPECT_EQ(first_app_in_folder(dir.path()).value(), std::nullopt);
  ASSERT_TRUE(os::write_file(dir / "Plain.app", "not a folder"));
  EXPECT_EQ(first_app_in_folder(dir.path()).value(), dir / "Plain.app");
  auto missing = first_app_in_folder(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvane::updater
