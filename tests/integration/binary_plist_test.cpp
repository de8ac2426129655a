// Binary property lists as a real writer makes them (Python's plistlib), read whole, and
// every truncated or corrupted form refused or read without reaching outside the document.
#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/bundle_info.h"

namespace orvane::updater {
namespace {

TEST(BinaryPlist, ReadsTheTopDictionarysStringsBesideEveryOtherKind) {
  testing::TempDir tmp;
  struct Case {
    std::string identifier, version;
  };
  const Case cases[] = {
      {"app.orvane.desktop", "0.2.5"},
      {"app.\u00f8rvane.d\u00e9sktop", "1.0 \u03b2 \U0001F680"},  // written as UTF-16, a surrogate pair included
      {std::string(300, 'a'), ""},                                // a length beyond the marker's own nibble
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    std::string path = tmp / "Info.plist";
    testing::write_binary_plist(path,
                                {{"CFBundleIdentifier", c.identifier}, {"CFBundleShortVersionString", c.version}});
    auto info = parse_info_plist(os::read_file(path).value());
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->identifier, c.identifier);
    EXPECT_EQ(info->version, c.version);
  }
}

TEST(BinaryPlist, WithoutTheMembersItNamesWhatIsMissing) {
  testing::TempDir tmp;
  testing::write_binary_plist(tmp / "Info.plist", {{"CFBundleIdentifier", "app.orvane.desktop"}});
  auto info = parse_info_plist(os::read_file(tmp / "Info.plist").value());
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), "the update's Info.plist names no version");
}

TEST(BinaryPlist, TruncatedOrCorruptedListsAreRefusedOrReadSafely) {
  testing::TempDir tmp;
  testing::write_binary_plist(tmp / "Info.plist",
                              {{"CFBundleIdentifier", "app.orvane.desktop"}, {"CFBundleShortVersionString", "0.2.5"}});
  const std::string whole = os::read_file(tmp / "Info.plist").value();
  for (size_t size = 0; size < whole.size(); ++size) {
    auto info = parse_info_plist(whole.substr(0, size));
    ASSERT_FALSE(info) << "cut at " << size;
  }
  // Each byte set to values that make counts, offsets and lengths large, small or odd.
  for (size_t at = 0; at < whole.size(); ++at) {
    for (unsigned char value : {0x00, 0x01, 0x0F, 0x5F, 0x6F, 0x7F, 0xD0, 0xDF, 0xFF}) {
      std::string corrupt = whole;
      corrupt[at] = static_cast<char>(value);
      auto info = parse_info_plist(corrupt);
      if (!info) {
        EXPECT_EQ(info.error().text().rfind("the update's Info.plist", 0), 0u) << at;
      }
    }
  }
}

}  // namespace
}  // namespace orvane::updater
