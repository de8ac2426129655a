/*
 * Checks the choice of the update feed's address between an environment value and the built-in
 * default.
 */
#include <gtest/gtest.h>

#include "updater/feed_url.h"

namespace orvane::updater {
namespace {

TEST(FeedUrl, EnvironmentValueWhenUtf8IncludingEmptyElseDefault) {
  const std::string fallback = "https://example.invalid/releases/latest.json";
  EXPECT_EQ(choose_feed_url("http://127.0.0.1:9/feed.json", fallback), "http://127.0.0.1:9/feed.json");
  EXPECT_EQ(choose_feed_url("", fallback), "");
  EXPECT_EQ(choose_feed_url(std::nullopt, fallback), fallback);
  // Length 10 takes in the invalid last byte, so the value is passed over.
  EXPECT_EQ(choose_feed_url(std::string_view("http://h/\xff", 10), fallback), fallback);
}

}  // namespace
}  // namespace orvane::updater
