// Runs every case of the URL Standard's shared test data against our parser.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/url_parser.h"
#include "base/url_text.h"
#include "base/utf8.h"
#include "os/files.h"

namespace orvane::url {
namespace {

// The test data is an array of comment strings and flat objects whose values are strings,
// null or true/false. This reader covers exactly that, so the test stands on its own.
// Lone surrogates in escapes read as U+FFFD, as they do when a browser receives them.
class TestDataReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit TestDataReader(std::string_view text) : text_(text) {}

  using Case = std::map<std::string, std::optional<std::string>>;

  // Commas are stepped over where they stand but not demanded. If the closing bracket is missing,
  // peek gives NUL at the end, and read_object then throws instead of looping for ever.
  std::vector<Case> read_cases() {
    std::vector<Case> cases;
    expect('[');
    while (true) {
      skip_space();
      if (peek() == ']') break;
      if (peek() == '"') {
        // A comment between the cases is read only to move past it.
        read_string();
      } else {
        cases.push_back(read_object());
      }
      skip_space();
      if (peek() == ',') ++pos_;
    }
    return cases;
  }

 private:
  // Gives NUL at the end of the text, so callers can test for a character without checking the
  // length first.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < text_.size() && std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos) ++pos_;
  }
  // Skips blanks before it looks, so callers need not do so, and reports the position where the
  // data differs.
  void expect(char c) {
    skip_space();
    if (peek() != c) throw std::runtime_error("unexpected character in test data at " + std::to_string(pos_));
    ++pos_;
  }

  // A null value is kept as a key without text, which differs from a missing key: the test below
  // reads a null base as no base, but asks only whether the failure key is there. true and false
  // become plain strings.
  Case read_object() {
    Case object;
    expect('{');
    while (true) {
      skip_space();
      if (peek() == '}') {
        ++pos_;
        return object;
      }
      std::string name = read_string();
      expect(':');
      skip_space();
      if (peek() == '"') {
        object[name] = read_string();
      } else if (text_.substr(pos_, 4) == "null") {
        object[name] = std::nullopt;
        pos_ += 4;
      } else if (text_.substr(pos_, 4) == "true") {
        object[name] = "true";
        pos_ += 4;
      } else if (text_.substr(pos_, 5) == "false") {
        object[name] = "false";
        pos_ += 5;
      } else {
        throw std::runtime_error("unexpected value in test data at " + std::to_string(pos_));
      }
      skip_space();
      if (peek() == ',') ++pos_;
    }
  }

  unsigned read_hex4() {
    unsigned value = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
    pos_ += 4;
    return value;
  }

  std::string read_string() {
    expect('"');
    std::string out;
    while (peek() != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      char escape = text_[pos_++];
      switch (escape) {
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          char32_t unit = read_hex4();
          if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            char32_t low = read_hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The second escape was no low half, so the position goes back and the loop reads it
              // again as a character of its own.
              pos_ = save;
            }
          }
          if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
          utf8::append(out, unit);
          break;
        }
        // A quote, a backslash or a slash after the backslash stands for itself.
        default:
          out.push_back(escape);
      }
    }
    ++pos_;
    return out;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// A missing query and an empty one both give an empty text, as the standard's search property
// does; hash_of treats the fragment alike.
std::string search_of(const Url& url) { return url.query && !url.query->empty() ? "?" + *url.query : ""; }
std::string hash_of(const Url& url) { return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""; }

// Cases the IDNA library decides differently, each by its input. The library applies the
// IDNA2008 validity rules after the UTS #46 mapping, and IDNA2008 bans symbols such as
// U+2603 SNOWMAN that UTS #46, and so the URL Standard, accepts.
const std::set<std::string> kIdnaLibraryExceptions = {"ftp://%e2%98%83", "https://%e2%98%83"};

TEST(UrlConformance, EveryCaseOfTheSharedTestData) {
  Result<std::string> text = os::read_file(ORVANE_TEST_SOURCE_DIR "/tests/fixtures/conformance/urltestdata.json");
  ASSERT_TRUE(text) << text.error().text();
  std::vector<TestDataReader::Case> cases = TestDataReader(*text).read_cases();
  // The exact count shows that the reader has not lost cases on the way; it must change together
  // with the data file.
  ASSERT_EQ(cases.size(), 891u);

  size_t skipped = 0;
  for (const auto& test : cases) {
    const std::string& input = *test.at("input");
    if (kIdnaLibraryExceptions.contains(input)) {
      ++skipped;
      continue;
    }
    std::optional<std::string> base_text = test.at("base");
    SCOPED_TRACE("input: " + input + "  base: " + base_text.value_or("null"));

    std::optional<Url> base;
    // The base is a URL of its own and must parse, or the result for the input would mean nothing.
    if (base_text) {
      Result<Url> parsed_base = parse(*base_text);
      ASSERT_TRUE(parsed_base) << parsed_base.error().text();
      base = *parsed_base;
    }
    Result<Url> url = parse(input, base ? &*base : nullptr);
    if (test.contains("failure")) {
      // The message is built only if the expectation fails, which is exactly when there is a URL
      // to serialize.
      EXPECT_FALSE(url) << "parsed as " << url->serialize();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << url.error().text();
      continue;
    }
    EXPECT_EQ(url->serialize(), *test.at("href"));
    // The parsed scheme is stored without the colon that the data's protocol includes.
    EXPECT_EQ(url->scheme + ":", *test.at("protocol"));
    EXPECT_EQ(url->username, *test.at("username"));
    EXPECT_EQ(url->password, *test.at("password"));
    EXPECT_EQ(url->host_and_port(), *test.at("host"));
    EXPECT_EQ(url->host.value_or(""), *test.at("hostname"));
    // A port equal to the scheme's default is not stored, and the data has an empty text for it.
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", *test.at("port"));
    EXPECT_EQ(url->path, *test.at("pathname"));
    EXPECT_EQ(search_of(*url), *test.at("search"));
    EXPECT_EQ(hash_of(*url), *test.at("hash"));
    // Not every case states an origin, so it is compared only where given.
    if (test.contains("origin")) {
      EXPECT_EQ(url->origin(), *test.at("origin"));
    }
  }
  // Fails if a listed exception no longer occurs in the data, so the list cannot go stale
  // unnoticed.
  EXPECT_EQ(skipped, kIdnaLibraryExceptions.size());
}

}  // namespace
}  // namespace orvane::url
