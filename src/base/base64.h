#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::base64 {

/// Standard alphabet, "=" padding, no white space. Failure texts:
/// "Invalid symbol {byte}, offset {offset}.", "Invalid input length: {length}",
/// "Invalid last symbol {byte}, offset {offset}.", "Invalid padding".
Result<std::string> decode(std::string_view text);

std::string encode(std::string_view bytes);

/// Decodes, then requires the bytes to be UTF-8 (the texts of utf8::validate).
Result<std::string> decode_text(std::string_view text);

}  // namespace orvane::base64
