/*
 * Hashes the script's exact bytes with SHA-256 and gives the quoted base64 form that a
 * Content-Security-Policy uses, so a change of even one blank changes the result.
 */
#include "support/script_hash.h"

#include <sodium.h>

namespace orvane::testing {

std::string script_hash_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The length macro counts the terminating NUL, which the string conversion below relies on.
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded) + "'";
}

}  // namespace orvane::testing
