/*
 * Chooses the update feed's address; the rule is kept apart from the environment lookup, so it can
 * be run on any value.
 */
#include "updater/feed_url.h"

#include <cstdlib>

#include "base/utf8.h"

namespace orvane::updater {

std::string choose_feed_url(std::optional<std::string_view> environment_value, std::string_view default_url) {
  if (environment_value && utf8::is_valid(*environment_value)) return std::string(*environment_value);
  return std::string(default_url);
}

std::string feed_url(std::string_view default_url) {
  const char* value = std::getenv("ORVANE_UPDATE_URL");
  // A null pointer must not become a string_view, so an unset variable is passed as nullopt.
  return choose_feed_url(value ? std::optional<std::string_view>(value) : std::nullopt, default_url);
}

}  // namespace orvane::updater
