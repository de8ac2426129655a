/*
 * Checks, repairs and writes UTF-8. sequence_at classifies what starts at an index and says how
 * many bytes it covers; validate stops at the first sequence that is not valid, while decode_lossy
 * replaces it and goes on. Both step by that length, which is at least 1, so their loops end.
 * append goes the other way, from a code point to bytes, and does not check its argument.
 */
#include "base/utf8.h"

#include <cstddef>
#include <cstdint>

namespace orvane::utf8 {
namespace {

/// How the bytes from one position on begin: a whole character, a maximal invalid subpart,
/// or a prefix that only the missing end of the input could complete.
struct Sequence {
  enum class Kind { valid, invalid, incomplete };
  Kind kind;
  // For an invalid or incomplete sequence, the bytes that fitted before it broke off, from 1 to 3.
  size_t length;
};

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

/// The range the second byte must fall in after `lead`, which also rules out overlong forms,
/// surrogates and code points above U+10FFFF. Returns false for bytes that cannot lead.
bool second_byte_range(uint8_t lead, uint8_t& low, uint8_t& high, size_t& width) {
  low = 0x80;
  high = 0xBF;
  // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and F5 upwards
  // would exceed U+10FFFF, so none of them can lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    // E0 followed by less than A0 would encode a value below 0x800, which two bytes can hold; ED
    // followed by more than 9F would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  return true;
}

Sequence sequence_at(std::string_view bytes, size_t start) {
  const auto byte_at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte_at(start);
  if (lead < 0x80) return {Sequence::Kind::valid, 1};
  uint8_t low = 0, high = 0;
  size_t width = 0;
  if (!second_byte_range(lead, low, high, width)) return {Sequence::Kind::invalid, 1};
  for (size_t offset = 1; offset < width; ++offset) {
    // Reached only when every byte so far fitted: a final E2 82 is incomplete with length 2, but
    // E0 80 is already invalid with length 1.
    if (start + offset >= bytes.size()) return {Sequence::Kind::incomplete, offset};
    const uint8_t byte = byte_at(start + offset);
    const bool fits = offset == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    // The length leaves out the byte that did not fit, so it is examined afresh: F0 9F 41 is
    // invalid with length 2, and "A" survives.
    if (!fits) return {Sequence::Kind::invalid, offset};
  }
  return {Sequence::Kind::valid, width};
}

}  // namespace

Status validate(std::string_view bytes) {
  for (size_t index = 0; index < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, index);
    switch (sequence.kind) {
      case Sequence::Kind::valid:
        index += sequence.length;
        break;
      case Sequence::Kind::invalid:
        // The index is where the sequence starts, not where the misfit stands: 41 E2 28 reports 1
        // byte from index 1.
        return failure("invalid utf-8 sequence of " + std::to_string(sequence.length) + " bytes from index " +
                       std::to_string(index));
      case Sequence::Kind::incomplete:
        return failure("incomplete utf-8 byte sequence from index " + std::to_string(index));
    }
  }
  return ok();
}

bool is_valid(std::string_view bytes) { return validate(bytes).has_value(); }

std::string decode_lossy(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  for (size_t index = 0; index < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, index);
    if (sequence.kind == Sequence::Kind::valid) {
      text.append(bytes.substr(index, sequence.length));
    } else {
      // A cut-off tail is treated like an invalid sequence and also yields one replacement,
      // however many bytes it had.
      text.append(replacement);
    }
    index += sequence.length;
  }
  return text;
}

void append(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // U+1F600 becomes F0 9F 98 80: the top three bits go into the lead and six into each byte
    // after it.
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace orvane::utf8
