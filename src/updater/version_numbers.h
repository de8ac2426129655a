#pragma once
// How release versions are compared.
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::updater {

/// The version as a list of numbers: split at every ".", each piece worth its leading ASCII
/// digits (0 without any, and 0 when they exceed 64 bits).
std::vector<uint64_t> version_numbers(std::string_view text);

/// The version with every leading lower-case "v" removed.
std::string_view without_leading_v(std::string_view version);

/// True only when the feed's version (leading "v"s removed) is strictly greater than the
/// running one; a longer list beats its own prefix.
bool is_newer_release(std::string_view feed_version, std::string_view running_version);

/// True when neither version is newer than the other: the feed's "v0.2.5" is the bundle's
/// "0.2.5".
bool is_same_release(std::string_view a, std::string_view b);

}  // namespace orvane::updater
