#pragma once
// The minisign public keys a build trusts. A release may be signed by any of them, so a new
// key can be shipped in one release and signed with in the next.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/minisign_format.h"

namespace orvane::updater {

/// A key id as minisign prints it: the eight bytes read as one little-endian number, in
/// sixteen upper-case hexadecimal digits.
std::string key_id_text(const std::array<uint8_t, 8>& key_id);

/// The trusted key whose id the signature names. With one trusted key a signature by
/// another fails with minisign's own text; with several, the text names the signature's
/// key id, the one thing a publisher needs to find the key that was used.
Result<PublicKey> trusted_key_for(const SignatureText& signature, const std::vector<std::string>& public_keys_base64);

}  // namespace orvane::updater
