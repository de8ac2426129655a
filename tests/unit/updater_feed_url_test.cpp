#include "updater/feed_url.h"

#include <gtest/gtest.h>

#include "manifest/build_settings.h"

namespace orvane::updater {
namespace {

TEST(FeedUrl, EnvironmentValueWhenUtf8IncludingEmptyElseDefault) {
  std::string fallback(settings::default_feed_url());
  EXPECT_TRUE(fallback.ends_with("/releases/latest.json"));
  EXPECT_EQ(choose_feed_url("http://127.0.0.1:9/feed.json"), "http://127.0.0.1:9/feed.json");
  EXPECT_EQ(choose_feed_url(""), "");
  EXPECT_EQ(choose_feed_url(std::nullopt), fallback);
  EXPECT_EQ(choose_feed_url(std::string_view("http://h/\xff", 10)), fallback);
}

}  // namespace
}  // namespace orvane::updater
