#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane::updater {

/// The feed address for a value of ORVANE_UPDATE_URL: the value itself when it is set and
/// valid UTF-8 (an empty value included), else `default_url`.
std::string choose_feed_url(std::optional<std::string_view> environment_value, std::string_view default_url);

/// The feed address, read anew from the environment at every call.
std::string feed_url(std::string_view default_url);

}  // namespace orvane::updater
