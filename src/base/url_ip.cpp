/*
 * Converts IPv4 and IPv6 hosts between text and numbers. The IPv4 reader splits the text on dots,
 * reads each part in its own radix and packs the parts into 32 bits. The IPv6 reader fills eight
 * 16-bit pieces from the left and afterwards moves those behind a "::" to the right end. Each
 * writer produces one fixed form, so different spellings of an address come out alike.
 */
#include "base/url_ip.h"

#include <vector>

#include "base/url_text.h"

namespace orvane::url::detail {
namespace {

// Gives at least one part even for empty input, so callers may use back(). The parts are views
// into `input` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

std::unexpected<Error> invalid_ipv6(std::string_view why) {
  return failure(ErrorKind::malformed, "invalid IPv6 address: " + std::string(why));
}

}  // namespace

std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  uint64_t radix = 10;
  // A bare "0x" leaves no digits and reads as 0. A lone "0" is too short for either prefix and
  // stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // Well above 2^32, the largest limit parse_ipv4() applies, and small enough that one more digit
  // cannot overflow 64 bits. Digits after the clamp are still checked, so a long part with a bad
  // character is refused as no number.
  constexpr uint64_t kClamp = uint64_t{1} << 40;
  uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(static_cast<unsigned char>(c));
    if (digit < 0 || static_cast<uint64_t>(digit) >= radix) return std::nullopt;
    value = value >= kClamp ? kClamp : value * radix + static_cast<uint64_t>(digit);
  }
  return value;
}

Result<uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is allowed, as in "1.2.3.4.". An empty input keeps its single empty part and
  // fails below.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure("invalid IPv4 address: more than four parts");
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> number = parse_ipv4_number(part);
    if (!number) return failure("invalid IPv4 address: a part is not a number");
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return failure("invalid IPv4 address: a part is out of range");
  }
  // The last part fills the bytes that the others leave. For "127.1" there are two parts, so the
  // last may go up to 2^24 - 1, and the address is 127 * 2^24 + 1, or 127.0.0.1. The earlier check
  // for four parts keeps the shift positive.
  uint64_t last_limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return failure("invalid IPv4 address: a part is out of range");
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// `piece` is the next slot to fill and `compress` the slot right after a "::", which itself takes
// up one slot and so stands for at least one zero piece. Slots never written stay zero from the
// initialisation.
Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t i = 0;
  auto at = [&](size_t k) -> char32_t { return k < input.size() ? input[k] : 0xFFFFFFFF; };
  if (at(i) == ':') {
    if (at(i + 1) != ':') return invalid_ipv6("it starts with a single colon");
    i += 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return invalid_ipv6("too many pieces");
    if (at(i) == ':') {
      if (compress) return invalid_ipv6("more than one \"::\"");
      ++i;
      compress = ++piece;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(i))) {
      value = value * 16 + static_cast<uint32_t>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      if (length == 0) return invalid_ipv6("an embedded IPv4 part is empty");
      // The digits were read as hex but belong to a decimal number, so they are read again from
      // their start. The four numbers need two slots, hence the limit of 6.
      i -= length;
      if (piece > 6) return invalid_ipv6("an embedded IPv4 part comes too late");
      size_t numbers_seen = 0;
      while (i < input.size()) {
        std::optional<uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(i) == '.' && numbers_seen < 4) {
            ++i;
          } else {
            return invalid_ipv6("an embedded IPv4 part is malformed");
          }
        }
        if (!is_ascii_digit(at(i))) return invalid_ipv6("an embedded IPv4 part is malformed");
        while (is_ascii_digit(at(i))) {
          uint32_t number = at(i) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return invalid_ipv6("an embedded IPv4 part has a leading zero");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return invalid_ipv6("an embedded IPv4 part is out of range");
          ++i;
        }
        // Two numbers share a piece: 192 and 168 give 192 * 256 + 168 = 0xC0A8. `piece` moves on
        // after the second and the fourth.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid_ipv6("an embedded IPv4 part has too few numbers");
      break;
    }
    if (at(i) == ':') {
      ++i;
      if (i >= input.size()) return invalid_ipv6("it ends with a single colon");
    } else if (i < input.size()) {
      return invalid_ipv6("it holds a character that is not a hex digit");
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first. "1::2" was read as 1 in slot 0
    // and 2 in slot 2, with `compress` 2 and `piece` 3; the one swap puts the 2 in slot 7 and
    // leaves zeros between.
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid_ipv6("too few pieces");
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if it is at least two long.
  size_t best_start = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Starting from a length of 1 leaves a single zero piece written out, and the strict
    // comparison keeps the first of two equal runs. A `best_start` of 8 means that there is no
    // run.
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // A piece before the run has already written its own ":", so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    uint16_t value = address[i];
    // Runs at least once, so that a zero piece outside the run is written as "0".
    do {
      piece.insert(piece.begin(), kHex[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace orvane::url::detail
