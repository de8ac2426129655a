#pragma once
// Verification of minisign signatures (Ed25519; prehashed "ED" and legacy "Ed" forms).
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::updater {

/// Where the signed message comes from: the whole archive in memory, or a file read in a
/// stream for the prehashed form, so memory stays flat however large the archive.
Status verify_update_signature(std::string_view archive_bytes, std::string_view signature_base64,
                               std::string_view public_key_base64);
Status verify_update_signature_of_file(const std::string& archive_path, std::string_view signature_base64,
                                       std::string_view public_key_base64);

/// The same against whichever of `public_keys_base64` the signature names (trusted_keys.h).
Status verify_update_signature(std::string_view archive_bytes, std::string_view signature_base64,
                               const std::vector<std::string>& public_keys_base64);
Status verify_update_signature_of_file(const std::string& archive_path, std::string_view signature_base64,
                                       const std::vector<std::string>& public_keys_base64);

}  // namespace orvane::updater
