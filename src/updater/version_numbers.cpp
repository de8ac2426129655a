#include "updater/version_numbers.h"

#include <algorithm>
#include <limits>

namespace orvane::updater {
namespace {

uint64_t piece_value(std::string_view piece) {
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // A run too long for 64 bits counts as 0 as a whole, not as its wrapped value.
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<uint64_t> version_numbers(std::string_view text) {
  std::vector<uint64_t> numbers;
  while (true) {
    size_t dot = text.find('.');
    numbers.push_back(piece_value(text.substr(0, dot)));
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

std::string_view without_leading_v(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

bool is_newer_release(std::string_view feed_version, std::string_view running_version) {
  // Lexicographic order on the lists is exactly the rule: the first unequal pair decides,
  // and a proper prefix is the smaller.
  return std::ranges::lexicographical_compare(version_numbers(running_version),
                                              version_numbers(without_leading_v(feed_version)));
}

bool is_same_release(std::string_view a, std::string_view b) {
  return !is_newer_release(a, b) && !is_newer_release(b, a);
}

}  // namespace orvane::updater
