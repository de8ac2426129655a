/*
 * Decodes minisign's public-key and signature texts into fixed-size fields; it does not verify
 * anything. Both readers undo an outer Base64 layer, split the text into lines and decode the
 * binary lines at a required exact length. That length check comes before bytes are cut out, so
 * the copies at fixed offsets stay in range.
 */
#include "updater/minisign_format.h"

#include <algorithm>
#include <vector>

#include "base/base64.h"

namespace orvane::updater {
namespace {

/// Lines split on "\n" with one "\r" before it dropped; the last line needs no line break.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A final line break yields one
  // more, empty line: "a\nb\n" gives "a", "b" and "".
  std::vector<std::string_view> lines;
  while (true) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      return lines;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
}

/// A Base64 line that must hold exactly `size` bytes; any fault is a format fault.
Result<std::string> decode_field(std::string_view line, size_t size) {
  Result<std::string> bytes = base64::decode(line);
  if (!bytes || bytes->size() != size) return failure(std::string(kInvalidMinisignEncoding));
  return bytes;
}

template <size_t N>
std::array<uint8_t, N> bytes_at(std::string_view bytes, size_t offset) {
  std::array<uint8_t, N> out;
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, N, out.begin());
  return out;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view base64_text) {
  const std::string text = TRY(base64::decode_text(base64_text));
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < 2) return failure(std::string(kInvalidMinisignEncoding));
  // The 42 bytes are a 2-byte tag, the 8-byte key id from offset 2 and the 32-byte key from offset
  // 10.
  const std::string key = TRY(decode_field(lines[1], 42));
  if (key[0] != 'E' || (key[1] != 'd' && key[1] != 'D')) return failure(std::string(kInvalidMinisignEncoding));
  return PublicKey{bytes_at<8>(key, 2), bytes_at<32>(key, 10)};
}

Result<SignatureText> read_signature(std::string_view base64_text) {
  static constexpr std::string_view comment_prefix = "trusted comment: ";
  const std::string text = TRY(base64::decode_text(base64_text));
  const std::vector<std::string_view> lines = split_lines(text);
  // At least four rather than exactly four, since a closing line break adds an empty fifth.
  if (lines.size() < 4 || !lines[2].starts_with(comment_prefix)) {
    return failure(std::string(kInvalidMinisignEncoding));
  }
  // 2 bytes of tag, 8 of key id and 64 of signature; the global signature has neither tag nor id.
  const std::string signature = TRY(decode_field(lines[1], 74));
  const std::string global_signature = TRY(decode_field(lines[3], 64));
  const std::string_view tag = std::string_view(signature).substr(0, 2);
  if (tag != "Ed" && tag != "ED") {
    return failure("This signature algorithm is not supported by this implementation");
  }
  SignatureText parsed;
  parsed.prehashed = tag == "ED";
  parsed.key_id = bytes_at<8>(signature, 2);
  parsed.signature = bytes_at<64>(signature, 10);
  parsed.trusted_comment = std::string(lines[2].substr(comment_prefix.size()));
  parsed.global_signature = bytes_at<64>(global_signature, 0);
  return parsed;
}

}  // namespace orvane::updater
