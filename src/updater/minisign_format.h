#pragma once
// Reading the minisign texts: the public key and the signature.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::updater {

inline constexpr std::string_view kInvalidMinisignEncoding = "Invalid encoding in minisign data";

struct PublicKey {
  std::array<uint8_t, 8> key_id;
  std::array<uint8_t, 32> key;
};

/// Reads Base64 of the two-line public-key text (untrusted comment, key line).
Result<PublicKey> read_public_key(std::string_view base64_text);

struct SignatureText {
  /// True for tag "ED": the signature covers the BLAKE2b-512 digest of the message.
  bool prehashed = false;
  std::array<uint8_t, 8> key_id;
  std::array<uint8_t, 64> signature;
  /// The text after "trusted comment: ", without its line break.
  std::string trusted_comment;
  /// Covers the signature followed by the trusted comment.
  std::array<uint8_t, 64> global_signature;
};

/// Reads Base64 of the four-line signature text. Decoding failures keep the decoder's text.
Result<SignatureText> read_signature(std::string_view base64_text);

}  // namespace orvane::updater
