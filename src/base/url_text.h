#pragma once
// Code points and percent-encoding as the URL parser and host parser use them.
#include <string>
#include <string_view>

namespace orvane::url::detail {

/// The code points of UTF-8 text; each invalid sequence reads as one U+FFFD.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

/// The percent-encode sets. Each holds the C0 controls and everything above "~"; fragment,
/// query and path add their own characters, special_query is query with the apostrophe,
/// and userinfo is path with the delimiters of the authority.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

/// Appends `c` as is, or as "%XX" for each of its UTF-8 bytes when it is in `set`.
void append_encoded(std::string& out, char32_t c, EncodeSet set);
/// Bytes with every "%" followed by two hex digits replaced by the byte they name.
std::string percent_decode(std::string_view bytes);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t to_ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
int hex_value(char32_t c);

}  // namespace orvane::url::detail
