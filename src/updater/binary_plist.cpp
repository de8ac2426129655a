#include "updater/binary_plist.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/utf8.h"

namespace orvane::updater {
namespace {

constexpr std::string_view kSignature = "bplist00";
constexpr size_t kTrailerSize = 32;

// Reads the document through checked offsets only: every count and offset in it is data
// from the archive, so none is trusted before it is compared with the document's size.
class BinaryPlist {
 public:
  explicit BinaryPlist(std::string_view bytes) : bytes_(bytes) {}

  bool read_trailer() {
    if (bytes_.size() < kSignature.size() + kTrailerSize) return false;
    size_t trailer = bytes_.size() - kTrailerSize;
    offset_size_ = static_cast<uint8_t>(bytes_[trailer + 6]);
    ref_size_ = static_cast<uint8_t>(bytes_[trailer + 7]);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return false;
    object_count_ = *number(trailer + 8, 8);
    top_object_ = *number(trailer + 16, 8);
    offset_table_ = *number(trailer + 24, 8);
    if (object_count_ == 0 || top_object_ >= object_count_) return false;
    if (offset_table_ < kSignature.size() || offset_table_ > trailer) return false;
    return object_count_ <= (trailer - offset_table_) / offset_size_;
  }

  uint64_t top_object() const { return top_object_; }

  /// Where object `ref` starts; always inside the objects' part of the document.
  std::optional<size_t> object_start(uint64_t ref) const {
    if (ref >= object_count_) return std::nullopt;
    auto start = number(offset_table_ + ref * offset_size_, offset_size_);
    if (!start || *start < kSignature.size() || *start >= offset_table_) return std::nullopt;
    return static_cast<size_t>(*start);
  }

  uint8_t marker(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }

  /// The length an object's marker gives, and where its content starts. A length of 15 in
  /// the marker means an integer object follows with the real one.
  std::optional<std::pair<uint64_t, size_t>> length_and_content(size_t at) const {
    uint64_t length = marker(at) & 0x0F;
    size_t content = at + 1;
    if (length != 0x0F) return std::pair{length, content};
    if (content >= offset_table_ || (marker(content) & 0xF0) != 0x10) return std::nullopt;
    size_t width = size_t{1} << (marker(content) & 0x0F);
    if (width > 8) return std::nullopt;
    auto value = number(content + 1, width);
    if (!value) return std::nullopt;
    return std::pair{*value, content + 1 + width};
  }

  /// True when `count` object references fit between `content` and the offset table.
  bool references_fit(size_t content, uint64_t count) const {
    return content <= offset_table_ && count <= (offset_table_ - content) / ref_size_;
  }

  /// Reference `index` of a container's content; `references_fit` has vouched for it.
  uint64_t reference(size_t content, uint64_t index) const { return *number(content + index * ref_size_, ref_size_); }

  /// `count` bytes from `at`, when they lie before the offset table.
  std::optional<std::string_view> span(size_t at, uint64_t count) const {
    if (at > offset_table_ || count > offset_table_ - at) return std::nullopt;
    return bytes_.substr(at, static_cast<size_t>(count));
  }

  /// The object `ref` in UTF-8 when it is a string; nothing when it is of another kind
  /// (or no object at all, which `object_start` tells).
  std::optional<std::string> string_object(uint64_t ref, bool& malformed) const {
    auto at = object_start(ref);
    if (!at) return malformed = true, std::nullopt;
    uint8_t type = marker(*at) & 0xF0;
    if (type != 0x50 && type != 0x60) return std::nullopt;
    auto length = length_and_content(*at);
    std::optional<std::string> text;
    if (length && type == 0x50) {
      // ASCII only: the format writes any other text as UTF-16.
      auto ascii = span(length->second, length->first);
      if (ascii && std::ranges::none_of(*ascii, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        text = std::string(*ascii);
      }
    } else if (length && length->first <= UINT64_MAX / 2) {
      if (auto units = span(length->second, length->first * 2)) text = utf16_to_utf8(*units);
    }
    if (!text) malformed = true;
    return text;
  }

 private:
  // A big-endian unsigned number of `width` bytes at `at`, which must lie inside the document.
  std::optional<uint64_t> number(uint64_t at, size_t width) const {
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes_[at + i]);
    return value;
  }

  static std::optional<std::string> utf16_to_utf8(std::string_view units) {
    std::string out;
    auto unit = [&](size_t i) {
      return static_cast<char32_t>((static_cast<uint8_t>(units[i]) << 8) | static_cast<uint8_t>(units[i + 1]));
    };
    for (size_t i = 0; i < units.size(); i += 2) {
      char32_t code = unit(i);
      if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
      if (code >= 0xD800 && code <= 0xDBFF) {
        if (i + 2 >= units.size()) return std::nullopt;
        char32_t low = unit(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
      utf8::append(out, code);
    }
    return out;
  }

  std::string_view bytes_;
  uint8_t offset_size_ = 0;
  uint8_t ref_size_ = 0;
  uint64_t object_count_ = 0;
  uint64_t top_object_ = 0;
  uint64_t offset_table_ = 0;
};

}  // namespace

bool is_binary_plist(std::string_view bytes) { return bytes.starts_with(kSignature); }

Result<std::map<std::string, std::string>> binary_plist_strings(std::string_view bytes) {
  auto malformed = [] { return failure(ErrorKind::malformed, "the update's Info.plist is malformed"); };
  if (!is_binary_plist(bytes)) return malformed();
  BinaryPlist plist(bytes);
  if (!plist.read_trailer()) return malformed();
  auto top = plist.object_start(plist.top_object());
  if (!top || (plist.marker(*top) & 0xF0) != 0xD0) return malformed();
  auto length = plist.length_and_content(*top);
  if (!length) return malformed();
  auto [count, content] = *length;
  // A dictionary holds its keys' references, then its values' in the same order.
  if (count > UINT64_MAX / 2 || !plist.references_fit(content, count * 2)) return malformed();
  std::map<std::string, std::string> strings;
  bool broken = false;
  for (uint64_t i = 0; i < count && !broken; ++i) {
    auto key = plist.string_object(plist.reference(content, i), broken);
    auto value = plist.string_object(plist.reference(content, count + i), broken);
    if (!key) broken = true;
    if (!broken && value) strings.emplace(std::move(*key), std::move(*value));
  }
  if (broken) return malformed();
  return strings;
}

}  // namespace orvane::updater
