/*
 * Reads a host in the form its text calls for and gives it back serialised. parse_host() looks for
 * the brackets of IPv6 first, then takes the opaque form if asked to, and treats the rest as a
 * domain, which becomes IPv4 when its last label is a number. A failure in a helper is passed on
 * unchanged.
 */
#include "base/url_host.h"

#include "base/url_idna.h"
#include "base/url_ip.h"
#include "base/url_text.h"

namespace orvane::url::detail {
namespace {

bool is_forbidden_host_code_point(char32_t c) {
  // The length is given because the list starts with NUL, which would otherwise end it at once.
  return std::u32string_view(U"\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::u32string_view::npos;
}

// A host whose last label is a number is read as IPv4, so "example.1" and "0x7f.1" cannot
// pose as domains.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // "09" is not valid octal, but its digits still send the host to parse_ipv4(), which refuses it,
  // so it cannot pass as a domain.
  return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_opaque_host(std::u32string_view input) {
  std::string out;
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return failure("invalid host: it holds a forbidden character");
    append_encoded(out, c, EncodeSet::c0_control);
  }
  return out;
}

}  // namespace

Result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return failure("invalid IPv6 address: it has no closing bracket");
    Ipv6Address address = TRY(parse_ipv6(input.substr(1, input.size() - 2)));
    return "[" + serialize_ipv6(address) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);
  // Decoding comes before the number check, so a last label "%31" is judged as "1".
  std::u32string domain = to_code_points(percent_decode(to_utf8(input)));
  std::string ascii_domain = TRY(domain_to_ascii(domain));
  if (ends_in_a_number(ascii_domain)) {
    uint32_t address = TRY(parse_ipv4(ascii_domain));
    return serialize_ipv4(address);
  }
  return ascii_domain;
}

}  // namespace orvane::url::detail
