/*
 * Checks how a content security policy is split into directives, written back as text and
 * completed for one page. Completion takes a policy, a page, script hashes and a nonce source; it
 * returns the finished policy and edits the page in place, so that both carry the same nonces. The
 * tests therefore compare the two outputs together. A counting source makes the order in which
 * nonces are drawn visible as numbers, and the last tests swap in a constant source and a failing
 * one.
 */
#include "manifest/csp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace orvane::manifest {
namespace {

// Hands out 1, 2, 3, ... so each placeholder's nonce can be predicted.
NonceSource counting_nonces() {
  // The count lives in the closure, so every call of counting_nonces starts again at 1; mutable
  // lets the lambda change its own copy.
  return [next = uint64_t{0}]() mutable -> Result<uint64_t> { return ++next; };
}

TEST(CspTest, ManifestPolicyParsesIntoItsFiveDirectivesAndWritesBackUnchanged) {
  auto directives = parse_policy(kContentSecurityPolicy);
  // Stops the test here on a wrong count, since index 1 is read next.
  ASSERT_EQ(directives.size(), 5u);
  EXPECT_EQ(directives[1].name, "connect-src");
  EXPECT_EQ(directives[1].sources, (std::vector<std::string>{"'self'", "http://localhost:*", "http://127.0.0.1:*"}));
  EXPECT_EQ(write_policy(directives), kContentSecurityPolicy);
}

TEST(CspTest, ParsingDropsEmptyDirectivesAndExtraWhiteSpace) {
  // Four semicolons cut this into five pieces, three of them blank. Only the two named directives
  // are left, joined by "; " with no semicolon at the end.
  auto directives = parse_policy("  default-src\t 'self' ;; ;img-src data:  blob: ;");
  EXPECT_EQ(write_policy(directives), "default-src 'self'; img-src data: blob:");
}

TEST(CspTest, CompletesPolicyPerDirectiveAndPage) {
  const std::string hash = "'sha256-AAAA'";
  struct Case {
    std::string name;
    std::string policy;
    std::string page;
    std::vector<std::string> hashes;
    std::string expected_policy;
    std::string expected_page;
  };
  // Each placeholder draws its own nonce, even a repeated one: two style placeholders become 1 and
  // 2, and style-src lists both. Hashes go to script-src only. 'self' is added only where
  // something is admitted, which is why "style-src data:" stays as it was on a page without
  // placeholders.
  const std::vector<Case> cases = {
      {"launch page under the manifest's policy",
       std::string(kContentSecurityPolicy),
       "<style nonce=\"__ORVANE_STYLE_NONCE__\">",
       {hash},
       "default-src 'self'; connect-src 'self' http://localhost:* http://127.0.0.1:*; img-src 'self' data: blob:; "
       "style-src 'self' 'unsafe-inline' 'nonce-1'; script-src 'self' 'unsafe-inline' 'sha256-AAAA'",
       "<style nonce=\"1\">"},
      {"'self' added when absent, before the nonces",
       "style-src 'unsafe-inline'",
       "__ORVANE_STYLE_NONCE__ __ORVANE_STYLE_NONCE__",
       {},
       "style-src 'unsafe-inline' 'self' 'nonce-1' 'nonce-2'",
       "1 2"},
      {"script nonces come before the script hashes",
       "script-src 'self'",
       "__ORVANE_SCRIPT_NONCE__",
       {hash},
       "script-src 'self' 'nonce-1' 'sha256-AAAA'",
       "1"},
      {"nothing to admit leaves the directive alone",
       "script-src 'unsafe-inline'; style-src data:",
       "<p>",
       {},
       "script-src 'unsafe-inline'; style-src data:",
       "<p>"},
      {"without script-src the script placeholder stays and hashes are not added",
       "default-src 'self'; style-src 'unsafe-inline'",
       "__ORVANE_SCRIPT_NONCE__ __ORVANE_STYLE_NONCE__",
       {hash},
       "default-src 'self'; style-src 'unsafe-inline' 'self' 'nonce-1'",
       "__ORVANE_SCRIPT_NONCE__ 1"},
      {"without style-src the style placeholder stays",
       "script-src 'self'",
       "__ORVANE_STYLE_NONCE__",
       {},
       "script-src 'self'",
       "__ORVANE_STYLE_NONCE__"},
      {"script nonces are made before style nonces",
       "style-src 'self'; script-src 'self'",
       "__ORVANE_STYLE_NONCE__/__ORVANE_SCRIPT_NONCE__",
       {},
       "style-src 'self' 'nonce-2'; script-src 'self' 'nonce-1'",
       "2/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is const and complete_policy rewrites the page it is given, so it works on a copy.
    std::string page = c.page;
    auto policy = complete_policy(c.policy, page, c.hashes, counting_nonces());
    ASSERT_TRUE(policy.has_value()) << policy.error().text();
    EXPECT_EQ(*policy, c.expected_policy);
    EXPECT_EQ(page, c.expected_page);
  }
}

TEST(CspTest, NonceIsWrittenInDecimalOverTheWholeRange) {
  std::string page = "__ORVANE_STYLE_NONCE__";
  // The largest value has twenty digits; passing through a signed 64-bit number on the way would
  // write -1 instead.
  auto policy = complete_policy("style-src 'self'", page, {}, [] { return Result<uint64_t>(UINT64_MAX); });
  ASSERT_TRUE(policy.has_value());
  EXPECT_EQ(page, "18446744073709551615");
  EXPECT_EQ(*policy, "style-src 'self' 'nonce-18446744073709551615'");
}

TEST(CspTest, EntropyFailureFailsTheCompletion) {
  std::string page = "__ORVANE_STYLE_NONCE__";
  // The source's failure has to come back word for word in place of a policy.
  auto policy = complete_policy("style-src 'self'", page, {}, [] {
    return Result<uint64_t>(failure("Resource temporarily unavailable (os error 11)"));
  });
  ASSERT_FALSE(policy.has_value());
  EXPECT_EQ(policy.error().text(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace orvane::manifest
