/*
 * Checks where the program looks for its resources and when a copy made earlier still counts as
 * current. resolve_resources_dir prefers the shell's folder if that holds runtime-id.txt, and
 * otherwise works from the executable's real path. identity_is_current compares a recorded text
 * with the shipped one, and read_identity loads an identity file or fails with a text. The tests
 * run on real files, links and FIFOs in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "localhost/resources.h"
#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::localhost {
namespace {

// Builds a small app bundle and a separate shell folder anew for each test. Neither resources
// folder holds an identity file at first; a test that needs one writes it.
class ResourcesDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::create_dir_all(tmp / "Orvane.app/Contents/MacOS"));
    ASSERT_TRUE(os::create_dir_all(tmp / "Orvane.app/Contents/Resources"));
    ASSERT_TRUE(os::write_file(executable, ""));
    ASSERT_TRUE(os::create_dir_all(tmp / "shell-resources"));
  }
  testing::TempDir tmp;
  // Declared after tmp because its initializer uses tmp, and members are initialised in the order
  // of their declaration.
  std::string executable = tmp / "Orvane.app/Contents/MacOS/orvane";
};

TEST_F(ResourcesDirTest, ShellFolderWithRuntimeIdentityWins) {
  ASSERT_TRUE(os::write_file(tmp / "shell-resources/runtime-id.txt", "id"));
  EXPECT_EQ(resolve_resources_dir(tmp / "shell-resources", executable), tmp / "shell-resources");
}

TEST_F(ResourcesDirTest, OtherwiseResourcesTwoLevelsAboveTheCanonicalExecutable) {
  // The expected path is made canonical as well, since the temporary folder may itself be reached
  // through a link.
  std::string canonical = *os::canonical_path(tmp / "Orvane.app/Contents/Resources");
  // The shell's folder lacks the identity file; the bundle's folder need not have it.
  EXPECT_EQ(resolve_resources_dir(tmp / "shell-resources", executable), canonical);
  EXPECT_EQ(resolve_resources_dir(std::nullopt, executable), canonical);
  // Links to the executable are resolved first.
  ASSERT_EQ(::symlink(executable.c_str(), (tmp / "link").c_str()), 0);
  // The link lies directly in tmp, so counting two levels up from the link itself would end
  // outside the bundle.
  EXPECT_EQ(resolve_resources_dir(std::nullopt, tmp / "link"), canonical);
}

TEST_F(ResourcesDirTest, FailuresGiveTheirTexts) {
  ASSERT_TRUE(os::remove_all(tmp / "Orvane.app/Contents/Resources"));
  struct Case {
    const char* name;
    // A Result, because finding the executable's own path can fail before the search begins; that
    // error must come back unchanged, as the last row shows.
    Result<std::string> executable;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no Resources folder", executable, kFilesNotFound},
      {"fewer than two levels above", std::string("/"), kFilesNotFound},
      {"executable cannot be made canonical", tmp / "missing/orvane", "No such file or directory (os error 2)"},
      {"executable path unknown", failure("Permission denied (os error 13)"), "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> found = resolve_resources_dir(std::nullopt, c.executable);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(), c.expected);
  }
}

TEST(IdentityRule, ComparesWholeTextsByteForByte) {
  testing::TempDir tmp;
  struct Case {
    const char* name;
    std::optional<std::string> recorded;  // nothing: no recorded file
    std::string shipped;
    bool current;
  };
  // Nothing is trimmed, so a single line end or leading blank makes the record stale. In the last
  // row both sides hold the same bytes, yet the record does not count because it is not valid
  // UTF-8.
  const std::vector<Case> cases = {
      {"equal", "build-7", "build-7", true},
      {"both empty", "", "", true},
      {"trailing line end", "build-7\n", "build-7", false},
      {"leading blank", " build-7", "build-7", false},
      {"missing record", std::nullopt, "build-7", false},
      {"record not UTF-8", "build-7\xff", "build-7\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one path, so the record of the row before is removed first; otherwise the row
    // without a record would find an old one.
    std::string recorded = tmp / "build-id";
    (void)os::remove_file(recorded);
    if (c.recorded) {
      ASSERT_TRUE(os::write_file(recorded, *c.recorded));
    }
    EXPECT_EQ(identity_is_current(recorded, c.shipped), c.current);
  }
}

// A record vouches for a copy only as a regular file of its own: a link (even to the right
// text), a FIFO (which must not block the read) or a device is never current.
TEST(IdentityRule, OnlyARegularFileIsACurrentRecord) {
  testing::TempDir tmp;
  ASSERT_TRUE(os::write_file(tmp / "right", "build-7"));
  ASSERT_EQ(::symlink((tmp / "right").c_str(), (tmp / "link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (tmp / "zero").c_str()), 0);
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  // The same text in a regular file is accepted, which shows that the link below is refused for
  // its kind and not for its content.
  EXPECT_TRUE(identity_is_current(tmp / "right", "build-7"));
  for (const char* name : {"link", "zero", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(identity_is_current(tmp / name, "build-7"));
  }
  // Reading four bytes from this device would give exactly the shipped text, so a comparison of
  // content alone would call it current.
  EXPECT_FALSE(identity_is_current("/dev/zero", std::string(4, '\0')));
}

TEST(IdentityRule, ShippedIdentityMustBeUtf8) {
  testing::TempDir tmp;
  // The first two bytes of a three-byte UTF-8 sequence, cut off before its end.
  ASSERT_TRUE(os::write_file(tmp / "runtime-id.txt", "\xe2\x80"));
  EXPECT_EQ(read_identity(tmp / "runtime-id.txt").error().text(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_identity(tmp / "none.txt").error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvane::localhost
