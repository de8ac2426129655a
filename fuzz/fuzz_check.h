#pragma once
// What every fuzz target shares: the input as text, and a check that stops the run with the
// fault's description, so libFuzzer keeps the input that broke it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The input cut at its first line feed: what comes before and what comes after, for targets
/// that read two texts. Without a line feed the whole input is the second part.
struct TwoParts {
  std::string_view first;
  std::string_view second;
  bool has_first = false;
};

inline TwoParts split_at_line_feed(std::string_view text) {
  const size_t cut = text.find('\n');
  if (cut == std::string_view::npos) return {{}, text, false};
  return {text.substr(0, cut), text.substr(cut + 1), true};
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace orvane::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::orvane::fuzz::fail(#condition, __FILE__, __LINE__))
