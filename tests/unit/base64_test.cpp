// The decoder's texts follow the most widely used Rust Base64 decoder (standard alphabet,
// canonical padding required, no trailing bits). Two choices are worth knowing:
// - "Invalid input length: {length}" counts the symbols before the lone last one plus that
//   one, so "AAAAA" gives 5; a lone last symbol outside the alphabet is named instead, since
//   it is most often a stray line break.
// - A "=" that begins a group or follows a single symbol is reported as an invalid symbol
//   (61), as is a "=" in any group but the last, and a symbol after a fill names the first
//   "=" of that fill; "Invalid padding" is left for a last group whose fill is missing or
//   too long.
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::base64 {
namespace {

TEST(Base64, EncodesAndDecodesRoundTrip) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\xFE\x3F", 4), "AP/+Pw=="},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(encode(bytes), text);
    Result<std::string> decoded = decode(text);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, bytes);
  }
  std::string every_byte;
  for (int i = 0; i < 256 * 3 + 1; ++i) every_byte.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(decode(encode(every_byte)), every_byte);
}

TEST(Base64, FailureTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A signature text given as it is: the blank after "untrusted".
      {"untrusted comment: signature from minisign secret key\n", "Invalid symbol 32, offset 9."},
      {"Zm9v Yg==", "Invalid symbol 32, offset 4."},
      {"Zm9vYg=\n", "Invalid symbol 61, offset 6."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {"Zm9-", "Invalid symbol 45, offset 3."},
      // No byte from 0x80 up is a symbol, whatever other decoders read it as.
      {"un\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFtZ", "Invalid symbol 255, offset 2."},
      {"Zm9v\x80g==", "Invalid symbol 128, offset 4."},
      {"Zm8=Zm8=", "Invalid symbol 61, offset 3."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"=AAA", "Invalid symbol 61, offset 0."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vYmFyZ", "Invalid input length: 9"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8==", "Invalid symbol 61, offset 3."},
      {"Zg===", "Invalid symbol 61, offset 2."},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    Result<std::string> decoded = decode(text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text(), expected);
  }
}

TEST(Base64, DecodeTextRequiresUtf8) {
  EXPECT_EQ(decode_text(encode("trusted comment: caf\xC3\xA9")), "trusted comment: caf\xC3\xA9");
  EXPECT_EQ(decode_text(encode("ab\xFF")).error().text(), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(decode_text(encode("ab\xE2\x82")).error().text(), "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(decode_text("Zg").error().text(), "Invalid padding");
}

}  // namespace
}  // namespace orvane::base64
