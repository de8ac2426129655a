#include "base/url_idna.h"

#include <idn2.h>

#include <memory>

#include "base/url_text.h"

namespace orvane::url::detail {
namespace {

// The full stops that UTS #46 maps to "." and so separate labels.
bool is_label_separator(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

bool is_forbidden_domain_code_point(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x1F || byte == 0x7F) return true;
  return std::string_view(" #%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// One label through the library's non-transitional processing. An ASCII label is only
// lower-cased, as browsers do: its mapping is nothing more, and the library would apply the
// hyphen and DNS length checks that URLs leave out and reject "xn--" labels that browsers
// accept as they stand. A label with other characters keeps the library's stricter rules:
// it is refused when it starts or ends with a hyphen, has hyphens in its third and fourth
// places, encodes to more than 63 characters, or holds a symbol that IDNA2008 bans. Those
// hosts fail to parse, which every caller treats as the safe answer.
Result<std::string> label_to_ascii(std::u32string_view label) {
  if (label.empty()) return std::string();
  if (is_ascii(label)) {
    std::string out;
    for (char32_t c : label) out.push_back(static_cast<char>(to_ascii_lower(c)));
    return out;
  }
  std::string input = to_utf8(label);
  char* output = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()), reinterpret_cast<uint8_t**>(&output),
                          IDN2_NONTRANSITIONAL);
  std::unique_ptr<char, decltype(&idn2_free)> owned(output, idn2_free);
  if (rc != IDN2_OK) return failure(std::string("invalid domain name: ") + idn2_strerror(rc));
  return std::string(output);
}

}  // namespace

Result<std::string> domain_to_ascii(std::u32string_view domain) {
  std::string result;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    std::string label = TRY(label_to_ascii(domain.substr(start, end - start)));
    result += label;
    if (end == domain.size()) break;
    result.push_back('.');
    start = end + 1;
  }
  if (result.empty()) return failure("invalid domain name: it is empty");
  for (char c : result) {
    if (is_forbidden_domain_code_point(c)) return failure("invalid domain name: it holds a forbidden character");
  }
  return result;
}

}  // namespace orvane::url::detail
