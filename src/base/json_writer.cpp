// Writes JSON string literals and small compact objects.
#include "base/json_writer.h"

#include <array>

#include "base/utf8.h"

namespace orvane::json {

Result<std::string> quote(std::string_view text) {
  // Checking first lets the loop work byte by byte: in valid UTF-8 each byte of a multi-byte
  // character is 0x80 or above, so none can match an escape below.
  TRY(utf8::validate(text));
  static constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                      '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          quoted += "\\u00";
          quoted += kHexDigits[static_cast<unsigned char>(c) >> 4];
          quoted += kHexDigits[static_cast<unsigned char>(c) & 0xF];
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

Result<std::string> write_compact_object(const std::vector<std::pair<std::string, std::string>>& string_members) {
  std::string written = "{";
  for (const auto& [name, value] : string_members) {
    // A size above 1 means a member already follows the opening brace, so the first gets no comma
    // and an empty list gives {}.
    if (written.size() > 1) written += ',';
    // A failure in either quote returns at once and drops the partial text. Repeated names are
    // written as given.
    std::string quoted_name = TRY(quote(name));
    std::string quoted_value = TRY(quote(value));
    written += quoted_name + ":" + quoted_value;
  }
  written += '}';
  return written;
}

}  // namespace orvane::json
