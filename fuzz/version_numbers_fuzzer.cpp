// The release version rule on any two texts, "{running}\n{feed}" (the running version is the
// product's when there is no line feed). The numbers are checked against a reading of each
// piece with strtoull, and the order must be strict: never newer than itself, never both
// ways.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "updater/version_numbers.h"

namespace orvane::fuzz {
namespace {

std::vector<uint64_t> numbers_by_strtoull(std::string_view text) {
  std::vector<uint64_t> numbers;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string piece(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    errno = 0;
    uint64_t value = digits == 0 ? 0 : std::strtoull(piece.substr(0, digits).c_str(), nullptr, 10);
    if (errno == ERANGE) value = 0;
    numbers.push_back(value);
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const fuzz::TwoParts parts = fuzz::split_at_line_feed(fuzz::as_text(data, size));
  const std::string_view feed = parts.second;
  const std::string_view running = parts.has_first ? parts.first : std::string_view("0.2.4");

  FUZZ_CHECK(updater::version_numbers(feed) == fuzz::numbers_by_strtoull(feed));
  FUZZ_CHECK(updater::version_numbers(running) == fuzz::numbers_by_strtoull(running));
  FUZZ_CHECK(!updater::without_leading_v(feed).starts_with('v'));

  const std::string_view bare_feed = updater::without_leading_v(feed);
  FUZZ_CHECK(!updater::is_newer_release(feed, bare_feed));
  if (updater::is_newer_release(feed, running) && !running.starts_with('v')) {
    FUZZ_CHECK(!updater::is_newer_release(running, bare_feed));
  }
  return 0;
}
