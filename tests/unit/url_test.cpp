// What the shared conformance data does not show: the parsed form's own fields, and how the
// rest of the program reads them.
#include <gtest/gtest.h>

#include "base/url_parser.h"

namespace orvane::url {
namespace {

TEST(Url, OpaquePathsAreMarkedAndCannotServeAsBase) {
  Result<Url> mail = parse("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->has_opaque_path);
  EXPECT_FALSE(mail->host);
  EXPECT_EQ(mail->path, "someone@example.com");
  // A relative path has no hierarchy to resolve against here. A bare fragment is the one relative
  // form that such a base accepts, as the next call shows.
  EXPECT_FALSE(parse("other", &*mail));
  Result<Url> fragment_only = parse("#top", &*mail);
  ASSERT_TRUE(fragment_only);
  EXPECT_EQ(fragment_only->serialize(), "mailto:someone@example.com#top");

  // A slash right after the scheme makes the path hierarchical even though the URL has no host.
  Result<Url> hierarchical = parse("web+app:/a/b");
  ASSERT_TRUE(hierarchical);
  EXPECT_FALSE(hierarchical->has_opaque_path);
}

TEST(Url, HostsAndPortsAsTheGuardReadsThem) {
  struct Case {
    std::string input;
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {"http://LOCALHOST:4123/desktop/onboarding", "localhost", 4123, "http://localhost:4123"},
      {"http://2130706433/", "127.0.0.1", std::nullopt, "http://127.0.0.1"},
      {"https://127.0.0.1:443/", "127.0.0.1", std::nullopt, "https://127.0.0.1"},
      {"http://[0:0::1]:3000/", "[::1]", 3000, "http://[::1]:3000"},
      {"orvane://localhost/index.html?warm", "localhost", std::nullopt, "null"},
      {"blob:http://localhost:3000/0b1e", std::nullopt, std::nullopt, "http://localhost:3000"},
      {"about:blank", std::nullopt, std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse(c.input);
    ASSERT_TRUE(url) << url.error().text();
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(Url, FailuresNameTheFault) {
  // Each row breaks one rule. 99999 is above the highest port, 65535, and 256 does not fit in one
  // part of an IPv4 address, whereas 8a is no number at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"relative/path", "invalid URL: it has no scheme and no usable base"},
      {"http://", "invalid URL: host is missing"},
      {"http://localhost:99999/", "invalid URL: port is out of range"},
      {"http://localhost:8a/", "invalid URL: port is not a number"},
      {"http://[::1/", "invalid IPv6 address: it has no closing bracket"},
      {"http://256.0.0.1/", "invalid IPv4 address: a part is out of range"},
      {"http://a<b/", "invalid domain name: it holds a forbidden character"},
  };
  for (const auto& [input, text] : cases) {
    SCOPED_TRACE(input);
    Result<Url> url = parse(input);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().text(), text);
  }
}

TEST(Url, InvalidUtf8ReadsAsReplacementCharacters) {
  Result<Url> url = parse("http://localhost/a\xff\xc3");
  ASSERT_TRUE(url);
  // 0xff is never valid, and 0xc3 opens a two-byte sequence that the text cuts short. Each becomes
  // its own U+FFFD, whose UTF-8 bytes EF BF BD are then percent-encoded.
  EXPECT_EQ(url->path, "/a%EF%BF%BD%EF%BF%BD");
}

}  // namespace
}  // namespace orvane::url
