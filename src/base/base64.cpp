#include "base/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/utf8.h"

// Decoding failures use the wording and the offsets of the most widely used Rust decoder, so
// that the texts the updater logs stay the ones its users already know.

namespace orvane::base64 {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char pad = '=';
constexpr uint8_t invalid = 0xFF;

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  table.fill(invalid);
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

constexpr std::array<uint8_t, 256> decode_table = make_decode_table();

uint8_t value_of(char symbol) { return decode_table[static_cast<uint8_t>(symbol)]; }

std::string invalid_symbol(char symbol, size_t offset) {
  return "Invalid symbol " + std::to_string(static_cast<uint8_t>(symbol)) + ", offset " + std::to_string(offset) + ".";
}

void append_group(std::string& out, uint32_t group, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((group >> (16 - 8 * i)) & 0xFF));
}

/// The last group may hold padding, fewer than four symbols, or the fault in the length.
Status decode_final_group(std::string_view text, size_t start, std::string& out) {
  uint32_t group = 0;
  size_t symbols = 0;
  size_t padding = 0;
  size_t first_padding = 0;
  char last_symbol = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char symbol = text[i];
    if (symbol == pad) {
      // A fill can only follow two or three symbols of its group.
      if (i - start < 2) return failure(invalid_symbol(symbol, i));
      if (padding++ == 0) first_padding = i;
      continue;
    }
    if (padding > 0) return failure(invalid_symbol(pad, first_padding));
    const uint8_t value = value_of(symbol);
    if (value == invalid) return failure(invalid_symbol(symbol, i));
    group |= static_cast<uint32_t>(value) << (18 - 6 * symbols);
    ++symbols;
    last_symbol = symbol;
  }
  if (!text.empty() && symbols < 2) return failure("Invalid input length: " + std::to_string(start + symbols));
  if ((symbols + padding) % 4 != 0) return failure("Invalid padding");
  const size_t bytes = symbols * 6 / 8;
  const uint32_t unused_bits = 0xFFFFFFu >> (bytes * 8);
  if ((group & unused_bits) != 0) {
    return failure("Invalid last symbol " + std::to_string(static_cast<uint8_t>(last_symbol)) + ", offset " +
                   std::to_string(start + symbols - 1) + ".");
  }
  append_group(out, group, bytes);
  return ok();
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < count; ++k)
      group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])) << (16 - 8 * k);
    for (size_t k = 0; k < 4; ++k) text.push_back(k <= count ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : pad);
  }
  return text;
}

Result<std::string> decode(std::string_view text) {
  const size_t remainder = text.size() % 4;
  // A lone symbol after the last whole group is most often a stray line break; naming it
  // helps more than naming the length.
  if (remainder == 1 && text.back() != pad && value_of(text.back()) == invalid) {
    return failure(invalid_symbol(text.back(), text.size() - 1));
  }
  const size_t final_group_start = remainder == 0 ? (text.size() >= 4 ? text.size() - 4 : 0) : text.size() - remainder;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t start = 0; start < final_group_start; start += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      const uint8_t value = value_of(text[start + k]);
      if (value == invalid) return failure(invalid_symbol(text[start + k], start + k));
      group |= static_cast<uint32_t>(value) << (18 - 6 * k);
    }
    append_group(out, group, 3);
  }
  TRY(decode_final_group(text, final_group_start, out));
  return out;
}

Result<std::string> decode_text(std::string_view text) {
  std::string bytes = TRY(decode(text));
  TRY(utf8::validate(bytes));
  return bytes;
}

}  // namespace orvane::base64
