/*
 * Checks how release names are read as lists of numbers and how two such names are then compared
 * for "newer" and "same". The comparisons go number by number rather than by text, and the length
 * of the list counts as well.
 */
#include "updater/version_numbers.h"

#include <gtest/gtest.h>

namespace orvane::updater {
namespace {

TEST(VersionNumbers, SplitsAndReadsLeadingDigits) {
  struct Case {
    std::string text;
    std::vector<uint64_t> numbers;
  };
  // The text is split at dots and each part gives its leading digits, or 0 if it has none:
  // "0.2.5-beta.1" splits into 0, 2, "5-beta" and 1, hence {0, 2, 5, 1}. A part above the 64-bit
  // maximum also reads as 0.
  const Case cases[] = {
      {"0.2.4", {0, 2, 4}},
      {"", {0}},
      {"1..2", {1, 0, 2}},
      {"1.", {1, 0}},
      {"4-beta", {4}},
      {"0.2.5-beta.1", {0, 2, 5, 1}},
      {"V0.2.5", {0, 2, 5}},
      {"x7.3", {0, 3}},
      {"18446744073709551615", {18446744073709551615ull}},
      {"18446744073709551616.1", {0, 1}},
      {"99999999999999999999999", {0}},
      {"007", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(version_numbers(c.text), c.numbers);
  }
}

TEST(VersionNumbers, FeedReleaseIsNewerOnlyWhenStrictlyGreater) {
  struct Case {
    std::string feed;
    bool newer;
  };
  const Case cases[] = {
      {"0.2.4", false}, {"v0.2.4", false},      {"vvv0.2.4", false}, {"0.2.10", true}, {"0.2.4.0", true}, {"0.3", true},
      {"0.2", false},   {"0.2.5-beta.1", true}, {"V0.2.5", true},    {"", false},      {"0.2.3", false},  {"1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed);
    EXPECT_EQ(is_newer_release(c.feed, "0.2.4"), c.newer);
  }
}

TEST(VersionNumbers, RemovesOnlyLowerCaseLeadingV) {
  EXPECT_EQ(without_leading_v("vv1.0"), "1.0");
  EXPECT_EQ(without_leading_v("V1.0"), "V1.0");
  EXPECT_EQ(without_leading_v("1.0v"), "1.0v");
}

TEST(VersionNumbers, TheSameReleaseWrittenTwoWays) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // "vv0.2.05" reads as {0, 2, 5}.
  const Case cases[] = {
      {"0.2.5", "0.2.5", true},    {"v0.2.5", "0.2.5", true}, {"0.2.5", "vv0.2.05", true},
      {"0.2.5", "0.2.5.0", false}, {"0.2.5", "0.2.4", false}, {"0.2.4", "0.2.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b);
    EXPECT_EQ(is_same_release(c.a, c.b), c.same);
  }
}

}  // namespace
}  // namespace orvane::updater
