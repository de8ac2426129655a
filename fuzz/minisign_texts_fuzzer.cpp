// The minisign public-key and signature texts on any bytes, as the updater receives them
// (in Base64). The same text is also verified as the signature of a fixed message under the
// test key, and as the key under which a fixed, valid signature of that message is checked:
// only a text the readers accept may ever verify.
#include <string>

#include "base/base64.h"
#include "fuzz_check.h"
#include "updater/minisign.h"
#include "updater/minisign_format.h"

namespace orvane::fuzz {
namespace {

constexpr std::string_view kMessage = "fuzz";
// The test key's prehashed signature of kMessage (seeds/minisign_texts/prehashed.minisig).
constexpr std::string_view kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUQNhBDKhLP+eule8B9VA4hWAndW/BrLK4yzti+twaNz0xCQnwzU40LJSlh+xoNqpuIuvZBb+MAtLuQ6kCvCO+KLV02VphrdIQM=\n"
    "trusted comment: timestamp:1765800000\tfile:message\thashed\n"
    "sRN/cGIOEqiGZmyK0GJH6xl+AVXmDxGvssrhGVIa5HSAbDWs+1bAxW+yVk60XPZMV3XPuA4FQQe0EmAty05TDQ==\n";

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string encoded = base64::encode(fuzz::as_text(data, size));

  Result<updater::PublicKey> key = updater::read_public_key(encoded);
  Result<updater::SignatureText> signature = updater::read_signature(encoded);
  if (signature) FUZZ_CHECK(signature->trusted_comment.find('\n') == std::string::npos);

  if (updater::verify_update_signature(fuzz::kMessage, encoded, ORVANE_FUZZ_PUBLIC_KEY)) {
    FUZZ_CHECK(signature.has_value());
  }
  if (updater::verify_update_signature(fuzz::kMessage, base64::encode(fuzz::kSignature), encoded)) {
    FUZZ_CHECK(key.has_value());
  }
  return 0;
}
