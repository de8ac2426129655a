// Runs the build-time asset compiler as a real process on pages of our own making.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "os/files.h"
#include "os/spawn.h"
#include "support/script_hash.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

const std::string COMPILER = std::string(ORVANE_TEST_BINARY_DIR) + "/orvane-asset-compiler";
const std::string ICON = std::string(ORVANE_TEST_SOURCE_DIR) + "/icons/128x128.png";

// Fails the test only if the compiler could not be run. The exit status is left to the caller,
// since a refusal is what one test expects.
os::CapturedOutput run_compiler(const std::vector<std::string>& args) {
  auto result = os::run_and_capture({.program = COMPILER, .args = args});
  EXPECT_TRUE(result.has_value()) << result.error().text();
  return result.value_or(os::CapturedOutput{});
}

TEST(AssetCompilerTest, RecordsEveryInlineScriptOfEachPageAndKeysFilesByRelativePath) {
  testing::TempDir dir;
  ASSERT_TRUE(os::create_dir_all(dir / "front/sub").has_value());
  // Four of these count as inline: tag case, a line break inside the tag and a data-src attribute
  // make no difference. The one with a real src and the <scripts> element must be left out.
  const std::string page =
      "<script>a()</script><SCRIPT type=\"module\">b()</SCRIPT><script src=\"x.js\"></script>"
      "<script\n>\n c \n</script><scripts>d()</scripts><script data-src=\"y\">e()</script>";
  ASSERT_TRUE(os::write_file(dir / "front/page.html", page).has_value());
  // The length is given because the text starts with a NUL, which would otherwise end it at zero
  // bytes.
  ASSERT_TRUE(os::write_file(dir / "front/sub/data.bin", std::string("\0\1\2", 3)).has_value());

  // Arguments are the output, the icon, the root that keys are relative to, then the files.
  // data.bin is passed first yet expected as asset_1, so the numbering does not follow the
  // argument order.
  auto run = run_compiler({dir / "out.cpp", ICON, dir / "front", dir / "front/sub/data.bin", dir / "front/page.html"});
  ASSERT_TRUE(os::exited_successfully(run.status)) << run.err;
  auto source = os::read_file(dir / "out.cpp");
  ASSERT_TRUE(source.has_value());

  std::string expected_hashes;
  for (const char* script : {"a()", "b()", "\n c \n", "e()"}) {
    expected_hashes += "\n    \"" + testing::script_hash_source(script) + "\",";
  }
  // Matching from the opening brace to the closing one makes an extra, missing or reordered hash
  // fail. The line breaks around c belong to the hashed text.
  EXPECT_THAT(*source, ::testing::HasSubstr("[] = {" + expected_hashes + "\n};"));
  EXPECT_THAT(*source, ::testing::HasSubstr("{\"/page.html\", asset_0, " + std::to_string(page.size()) + "}"));
  EXPECT_THAT(*source, ::testing::HasSubstr("{\"/sub/data.bin\", asset_1, 3}"));
  EXPECT_THAT(*source, ::testing::HasSubstr("{\"/page.html\", hashes_0}"));
}

TEST(AssetCompilerTest, RefusesAnIconThatIsNotA128PixelPng) {
  testing::TempDir dir;
  ASSERT_TRUE(os::write_file(dir / "index.html", "<p>").has_value());
  ASSERT_TRUE(os::write_file(dir / "icon.png", "not a picture").has_value());
  auto run = run_compiler({dir / "out.cpp", dir / "icon.png", dir.path(), dir / "index.html"});
  EXPECT_FALSE(os::exited_successfully(run.status));
  EXPECT_THAT(run.err, ::testing::HasSubstr("icon.png"));
  // A refused icon must leave no output behind, not even a partial one.
  EXPECT_FALSE(os::read_file(dir / "out.cpp").has_value());
}

}  // namespace
}  // namespace orvane
