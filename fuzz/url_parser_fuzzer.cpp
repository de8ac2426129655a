// The URL parser on any bytes, against a base when the input has one: "{base}\n{input}". An
// address it accepts must serialise to an address that parses again to the same parts and
// the same text, as the standard promises.
#include <optional>
#include <string>

#include "base/url_parser.h"
#include "fuzz_check.h"

namespace orvane::fuzz {
namespace {

bool same_parts(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.has_opaque_path == b.has_opaque_path && a.query == b.query &&
         a.fragment == b.fragment;
}

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const fuzz::TwoParts parts = fuzz::split_at_line_feed(fuzz::as_text(data, size));
  std::optional<url::Url> base;
  if (parts.has_first && !parts.first.empty()) {
    Result<url::Url> parsed_base = url::parse(parts.first);
    if (!parsed_base) return 0;
    base = std::move(*parsed_base);
  }
  Result<url::Url> address = url::parse(parts.second, base ? &*base : nullptr);
  if (!address) return 0;
  const std::string href = address->serialize();
  address->origin();
  address->host_and_port();
  Result<url::Url> again = url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->serialize() == href);
  FUZZ_CHECK(fuzz::same_parts(*address, *again));
  return 0;
}
