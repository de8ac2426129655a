/*
 * Finds which configured public key a signature asks for by comparing key ids, and words the
 * refusal when none matches; it does not verify the signature itself.
 */
#include "updater/trusted_keys.h"

#include <cstdio>

namespace orvane::updater {

std::string key_id_text(const std::array<uint8_t, 8>& key_id) {
  std::string text;
  // Goes from the last byte to the first: the bytes 01 02 00 00 00 00 00 00 give 0000000000000201.
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", *byte);
    text += digits;
  }
  return text;
}

Result<PublicKey> trusted_key_for(const SignatureText& signature, const std::vector<std::string>& public_keys_base64) {
  for (const std::string& encoded : public_keys_base64) {
    // A key that cannot be read ends the search with its error, even if a later one would match.
    PublicKey key = TRY(read_public_key(encoded));
    if (key.key_id == signature.key_id) return key;
  }
  if (public_keys_base64.size() == 1) {
    return failure(ErrorKind::rejected, "The signature was created with a different key than the one provided");
  }
  return failure(ErrorKind::rejected, "The signature was created with key " + key_id_text(signature.key_id) +
                                          ", which this build does not trust");
}

}  // namespace orvane::updater
