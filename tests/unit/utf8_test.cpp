/*
 * Runs a table of byte strings through validate, is_valid and decode_lossy and checks that the
 * three agree on each row. A row holds the input, the expected error text and the text after
 * replacement. The error describes the first fault alone, while the lossy text runs on to the end
 * of the input and marks later faults too.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::utf8 {
namespace {

struct Case {
  std::string bytes;
  std::string failure;  // empty: valid
  std::string lossy;
};

TEST(Utf8, ValidatesAndReplacesMaximalSubparts) {
  const std::string r = "\xEF\xBF\xBD";
  // One replacement mark covers the longest run that could still begin a character. In F0 90 28
  // the first two bytes do, so they form one fault of 2 bytes and "(" survives. In E0 80 80 the
  // second byte may not follow E0, so each byte gets its own mark.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"plain ascii", "", "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", "", "\xF4\x8F\xBF\xBF"},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0", r},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2", "ab" + r},
      {"\xE2\x28\xA1", "invalid utf-8 sequence of 1 bytes from index 0", r + "(" + r},
      {"\xF0\x90\x28", "invalid utf-8 sequence of 2 bytes from index 0", r + "("},
      {"x\xF0\x90\x80\x28", "invalid utf-8 sequence of 3 bytes from index 1", "x" + r + "("},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", r + r},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", r + r + r},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0", r + r + r},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", r + r + r + r},
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0", r},
      {"\xC3(", "invalid utf-8 sequence of 1 bytes from index 0", r + "("},
      {"ok\xC3", "incomplete utf-8 byte sequence from index 2", "ok" + r},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0", r},
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0", r},
      // The first fault decides the text, even when the input also ends early.
      {"\xFF\xF0\x9F", "invalid utf-8 sequence of 1 bytes from index 0", r + r},
  };
  for (const Case& c : cases) {
    // The bytes may be unprintable, so the trace shows them escaped.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Status status = validate(c.bytes);
    if (c.failure.empty()) {
      EXPECT_TRUE(status);
      EXPECT_TRUE(is_valid(c.bytes));
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text(), c.failure);
      EXPECT_FALSE(is_valid(c.bytes));
    }
    // For a valid row this checks that the text comes back unchanged.
    EXPECT_EQ(decode_lossy(c.bytes), c.lossy);
  }
}

}  // namespace
}  // namespace orvane::utf8
