// UTF-8 checking on any bytes, against a decoder written the other way round: it reads the
// width from the lead byte's bits, assembles the code point and only then refuses overlong
// forms, surrogates and values above U+10FFFF. Both must find the same first fault at the
// same index; the lossy decoding must leave valid text alone and always give valid text.
#include <optional>
#include <string>

#include "base/utf8.h"
#include "fuzz_check.h"

namespace orvane::fuzz {
namespace {

struct Decoded {
  char32_t code_point;
  size_t width;
};

/// The scalar value that starts at `start`, or nothing when the bytes there do not form one.
std::optional<Decoded> decode_at(std::string_view bytes, size_t start) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(start);
  size_t width = 0;
  char32_t code_point = 0;
  if ((lead & 0x80) == 0x00) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0)
    width = 2, code_point = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    width = 3, code_point = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    width = 4, code_point = lead & 0x07;
  else
    return std::nullopt;
  if (start + width > bytes.size()) return std::nullopt;
  for (size_t i = 1; i < width; ++i) {
    if ((byte(start + i) & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte(start + i) & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[width] || code_point > 0x10FFFF) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  return Decoded{code_point, width};
}

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string_view bytes = fuzz::as_text(data, size);
  std::string re_encoded;
  size_t index = 0;
  while (index < size) {
    auto decoded = fuzz::decode_at(bytes, index);
    if (!decoded) break;
    utf8::append(re_encoded, decoded->code_point);
    index += decoded->width;
  }
  const bool valid = index == size;
  FUZZ_CHECK(re_encoded == bytes.substr(0, index));

  Status verdict = utf8::validate(bytes);
  FUZZ_CHECK(verdict.has_value() == valid);
  FUZZ_CHECK(utf8::is_valid(bytes) == valid);
  if (!valid) {
    const std::string index_text = "from index " + std::to_string(index);
    FUZZ_CHECK(verdict.error().text().ends_with(index_text));
  }
  const std::string lossy = utf8::decode_lossy(bytes);
  FUZZ_CHECK(utf8::is_valid(lossy));
  if (valid) FUZZ_CHECK(lossy == bytes);
  return 0;
}
