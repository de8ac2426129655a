// Base64 on any bytes, against libsodium's codec (standard alphabet with padding): both
// accept the same ASCII texts with the same bytes, and both encode alike. libsodium 1.0.18
// reads every byte from 0x80 up as a symbol, so texts with such a byte are held only to our
// own rule: no symbol is outside ASCII, so they are refused.
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string_view text = fuzz::as_text(data, size);

  Result<std::string> decoded = base64::decode(text);
  std::vector<unsigned char> reference(size / 4 * 3 + 3);
  size_t reference_size = 0;
  // Without an end pointer libsodium refuses a text it does not read to its end.
  const bool reference_accepts =
      sodium_base642bin(reference.data(), reference.size(), text.data(), text.size(), nullptr, &reference_size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) == 0;
  if (std::ranges::any_of(text, [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
    FUZZ_CHECK(!decoded);
  } else {
    FUZZ_CHECK(decoded.has_value() == reference_accepts);
  }
  if (decoded) {
    FUZZ_CHECK(*decoded == std::string_view(reinterpret_cast<const char*>(reference.data()), reference_size));
    FUZZ_CHECK(base64::encode(*decoded) == text);
  }
  Result<std::string> decoded_text = base64::decode_text(text);
  FUZZ_CHECK(decoded_text.has_value() == (decoded && utf8::is_valid(*decoded)));

  const std::string encoded = base64::encode(text);
  std::string reference_encoded(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(reference_encoded.data(), reference_encoded.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  reference_encoded.pop_back();  // its terminating zero
  FUZZ_CHECK(encoded == reference_encoded);
  Result<std::string> round_trip = base64::decode(encoded);
  FUZZ_CHECK(round_trip && *round_trip == text);
  return 0;
}
