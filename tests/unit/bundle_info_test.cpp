/*
 * Checks parse_info_plist, which reads a bundle's identifier and version from the text of its
 * Info.plist or returns an error saying what is wrong. The cases cover a complete list, lists
 * whose other content must not be mistaken for the two values, and lists that are malformed or
 * lack one of them. The input is text held in this file, so nothing is read from disk.
 */
#include "updater/bundle_info.h"

#include <gtest/gtest.h>

namespace orvane::updater {
namespace {

// The text starts right after the opening parenthesis because an XML declaration must be the very
// first thing in a document; a line break before it would make the XML invalid.
constexpr std::string_view kProductPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleName</key>
  <string>Orvane</string>
  <key>CFBundleIdentifier</key>
  <string>app.orvane.desktop</string>
  <key>CFBundleShortVersionString</key>
  <string>0.2.5</string>
  <key>CFBundleExecutable</key>
  <string>orvane</string>
</dict>
</plist>
)";

TEST(BundleInfo, ReadsIdentifierAndVersionOfTheTopDictionary) {
  auto info = parse_info_plist(kProductPlist);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->identifier, "app.orvane.desktop");
  EXPECT_EQ(info->version, "0.2.5");
}

TEST(BundleInfo, PassesOverWhatItDoesNotRead) {
  struct Case {
    std::string name;
    std::string xml;
    std::string identifier, version;
  };
  // In the first case the decoys come before the real entries: an identifier inside a comment and
  // a version of 9.9 in a nested dictionary, so taking the first match would give the wrong
  // values. In the second, "&#73;" is "I", so keys must be decoded before they are compared, and
  // "&#x2e;" is a full stop, which makes the value "a&b.c". An empty <string/> is a version that
  // is present but empty, not a missing one. That case also has no plist element around the
  // dictionary.
  const Case cases[] = {
      {"comments, other kinds and nested dictionaries",
       "<plist><dict><!-- <key>CFBundleIdentifier</key><string>no</string> -->"
       "<key>Nested</key><dict><key>CFBundleShortVersionString</key><string>9.9</string></dict>"
       "<key>List</key><array><string>a</string><integer>3</integer></array>"
       "<key>Flag</key><true/><key>Count</key><integer>7</integer>"
       "<key>CFBundleIdentifier</key>\n\t<string>app.orvane.desktop</string>"
       "<key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>",
       "app.orvane.desktop", "1.0"},
      {"entities, CDATA and an empty string",
       "<dict><key>CFBundle&#73;dentifier</key><string>a&amp;b&#x2e;c</string>"
       "<key>CFBundleShortVersionString</key><string/></dict>",
       "a&b.c", ""},
      {"CDATA",
       "<plist><dict><key>CFBundleIdentifier</key><string><![CDATA[x<y]]></string>"
       "<key>CFBundleShortVersionString</key><string>2</string></dict></plist>",
       "x<y", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = parse_info_plist(c.xml);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->identifier, c.identifier);
    EXPECT_EQ(info->version, c.version);
  }
}

TEST(BundleInfo, RefusesMalformedOrIncompleteLists) {
  struct Case {
    std::string xml;
    std::string error;
  };
  // Empty input counts as a list without an identifier, while text that is not XML is malformed.
  // An identifier that was already read does not save a list whose dictionary or string is left
  // unclosed. An identifier of another kind, such as an integer, is treated as absent.
  const Case cases[] = {
      {"", "the update's Info.plist names no identifier"},
      {"<plist><dict><key>CFBundleIdentifier</key><string>a</string></dict></plist>",
       "the update's Info.plist names no version"},
      {"<plist><dict><key>CFBundleIdentifier</key><string>a</string>", "the update's Info.plist is malformed"},
      {"<plist><dict><key>CFBundleIdentifier</key><string>a</dict></plist>", "the update's Info.plist is malformed"},
      {"not xml", "the update's Info.plist is malformed"},
      {"<dict><key>CFBundleIdentifier</key><string>&bogus;</string></dict>", "the update's Info.plist is malformed"},
      {"<dict><key>CFBundleIdentifier</key><integer>3</integer></dict>", "the update's Info.plist names no identifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto info = parse_info_plist(c.xml);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text(), c.error);
  }
}

}  // namespace
}  // namespace orvane::updater
