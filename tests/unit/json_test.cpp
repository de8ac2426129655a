// The reader's failure texts and positions, access to read values, and the writer.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace orvane::json {
namespace {

// Gives "parsed" for a text that was accepted, so a missing failure shows up as an ordinary
// mismatch of texts.
std::string failure_text(std::string_view text) {
  auto result = parse(text);
  const auto* error = std::get_if<ParseError>(&result);
  return error ? error->text() : "parsed";
}

// Records a failure and hands back a default Value when the text cannot be read, so the caller
// always has something to look at.
Value parsed(std::string_view text) {
  auto result = parse_or_text(text);
  EXPECT_TRUE(result) << result.error().text();
  return result ? *result : Value();
}

TEST(JsonReader, DescribesEachFaultWithItsPosition) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"<html>", "expected value at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      // Too large for a 64-bit float, reported where the number ends.
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[123e999]", "number out of range at line 1 column 8"},
      {"0.00001e314", "number out of range at line 1 column 11"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\n  \"version\": 1\n  x", "expected `,` or `}` at line 3 column 3"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_text(c.text), c.expected);
  }
}

TEST(JsonReader, ReadsNestingUpToTheLimit) {
  // 127 open lists are the deepest that is read; one more fails at its own bracket, as the last
  // case above shows.
  const Value value = parsed(std::string(127, '[') + std::string(127, ']'));
  EXPECT_TRUE(value.is_array());
}

TEST(JsonReader, AllowsWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(parsed(" \t\r\n{ \"a\" : [ 1 , true ] }\n\n").is_object());
}

TEST(JsonReader, GivesFailureTextFromParseOrText) {
  // The same fault as from parse, but given as a Result with the text ready made.
  EXPECT_EQ(parse_or_text("[1,]").error().text(), "trailing comma at line 1 column 4");
}

TEST(JsonReader, ReadsEveryKindOfValue) {
  const Value value = parsed(R"({"n":null,"t":true,"f":false,"num":-1.5e3,"s":"a\u00e9\ud83d\ude00\n","a":[1,"x"]})");
  ASSERT_TRUE(value.is_object());
  EXPECT_TRUE(value.member("n")->is_null());
  EXPECT_EQ(*value.member("t")->as_bool(), true);
  EXPECT_EQ(*value.member("f")->as_bool(), false);
  EXPECT_EQ(value.member("num")->as_number()->text, "-1.5e3");
  EXPECT_EQ(*value.member("s")->as_string(), "a\xC3\xA9\xF0\x9F\x98\x80\n");
  const Array* array = value.member("a")->as_array();
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->size(), 2u);
  EXPECT_EQ((*array)[0].as_number()->text, "1");
  EXPECT_EQ(*(*array)[1].as_string(), "x");
  // Asking for the wrong kind gives null and no failure, so callers can test the kind and fetch
  // the value in one step.
  EXPECT_EQ(value.as_array(), nullptr);
  EXPECT_EQ(value.member("s")->as_number(), nullptr);
}

TEST(JsonReader, MatchesMemberNamesExactlyAndKeepsTheLastOfARepeatedName) {
  const Value value = parsed(R"({"port":1,"Port":2,"port":3})");
  EXPECT_EQ(value.member("port")->as_number()->text, "3");
  EXPECT_EQ(value.member("Port")->as_number()->text, "2");
  EXPECT_EQ(value.member("PORT"), nullptr);
  // The start of a name is not enough to match it.
  EXPECT_EQ(value.member("por"), nullptr);
  // A value that is not an object simply has no members, so no check of its kind is needed first.
  EXPECT_EQ(parsed("[1]").member("port"), nullptr);
}

TEST(JsonReader, KeepsNumbersAsTheirText) {
  // Whether a number is an integer goes by its spelling: 1.0 and 1e2 are whole but have a fraction
  // or exponent. 18446744073709551616 is 2^64, one more than 64 bits can hold, and still counts,
  // so a caller must check the range when converting. Only numbers that are too large are refused;
  // 1e-400 is read and keeps its text.
  const struct {
    std::string text;
    bool integer;
  } cases[] = {{"1", true},
               {"-0", true},
               {"1.0", false},
               {"1e2", false},
               {"1E2", false},
               {"1e308", false},
               {"-1.7e308", false},
               {"18446744073709551616", true},
               // Too small to tell from zero, and zero with any exponent, still read.
               {"1e-400", false},
               {"0e999999", false},
               {"0.000e400", false},
               {"1000e-400", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Value value = parsed(c.text);
    ASSERT_TRUE(value.is_number());
    EXPECT_EQ(value.as_number()->text, c.text);
    EXPECT_EQ(value.as_number()->is_integer(), c.integer);
  }
}

TEST(JsonWriter, QuotesText) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/ \x7f", "\"/ \x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto quoted = quote(c.text);
    ASSERT_TRUE(quoted) << quoted.error().text();
    EXPECT_EQ(*quoted, c.expected);
    // Reading the quoted text back must give the same bytes, so writer and reader agree on every
    // escape.
    EXPECT_EQ(*parsed(*quoted).as_string(), c.text);
  }
}

TEST(JsonWriter, RefusesInvalidUtf8) {
  // 0xff occurs nowhere in UTF-8, C3 announces a second byte that is missing, and ED A0 80 would
  // encode the surrogate U+D800.
  for (std::string text : {"\xff", "a\xC3", "\xED\xA0\x80"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(quote(text));
  }
}

TEST(JsonWriter, WritesCompactObjects) {
  EXPECT_EQ(write_compact_object({{"version", "0.2.5"}}).value(), R"({"version":"0.2.5"})");
  // Members keep the order given. Values are always written as strings, so 1 comes out in quotes
  // and quotes inside a value are escaped.
  EXPECT_EQ(write_compact_object({{"a", "1"}, {"b", "\"2\""}}).value(), R"({"a":"1","b":"\"2\""})");
  EXPECT_EQ(write_compact_object({}).value(), "{}");
  // One value that cannot be quoted fails the whole object.
  EXPECT_FALSE(write_compact_object({{"version", "\xff"}}));
}

}  // namespace
}  // namespace orvane::json
