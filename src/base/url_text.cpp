/*
 * Converts between UTF-8 and code points, and writes and reads percent escapes. Decoding never
 * fails: next_code_point turns each ill-formed stretch into U+FFFD and to_code_points carries on
 * behind it. append_encoded asks in_set whether a code point may stand as it is, and otherwise
 * escapes its UTF-8 bytes. percent_decode works on bytes alone, so its result need not be valid
 * UTF-8.
 */
#include "base/url_text.h"

#include "base/utf8.h"

namespace orvane::url::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Reads one code point at `i` and advances past it. An invalid sequence is consumed by its
// maximal subpart, so each ill-formed stretch reads as a single replacement character.
char32_t next_code_point(std::string_view bytes, size_t& i) {
  // The caller must ensure `i` is inside `bytes`. At least this one byte is consumed, which is
  // what ends the loop in to_code_points.
  auto lead = static_cast<unsigned char>(bytes[i++]);
  if (lead < 0x80) return lead;
  int length;
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    if (i >= bytes.size()) return kReplacement;
    auto byte = static_cast<unsigned char>(bytes[i]);
    // The misfitting byte is left unread, since it may start a character of its own: E2 82 41
    // gives U+FFFD and then "A".
    if (k == 1 ? (byte < low || byte > high) : !is_continuation(byte)) return kReplacement;
    // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (byte & 0x3F);
    ++i;
  }
  return value;
}

bool in_set(char32_t c, EncodeSet set) {
  // Whatever passes this test is printable ASCII, so append_encoded can narrow it to one char.
  if (c < 0x20 || c > 0x7E) return true;
  auto in = [c](std::u32string_view members) { return members.find(c) != std::u32string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return in(U" \"<>`");
    case EncodeSet::query:
      return in(U" \"#<>");
    case EncodeSet::special_query:
      return in(U" \"#<>'");
    case EncodeSet::path:
      return in(U" \"#<>?^`{}");
    case EncodeSet::userinfo:
      return in(U" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

}  // namespace

std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) out.push_back(next_code_point(utf8, i));
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  utf8::append(bytes, c);
  // Unsigned, so that the shift gives an index from 0 to 15: U+00E9 is C3 A9 and becomes "%C3%A9".
  for (unsigned char byte : bytes) {
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
}

int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(bytes[i + 1]) &&
        is_ascii_hex_digit(bytes[i + 2])) {
      // The decoded byte is not looked at again, so "%2541" gives "%41" and not "A".
      out.push_back(static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2])));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace orvane::url::detail
