#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::utf8 {

/// Success when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from
/// index {index}" or "incomplete utf-8 byte sequence from index {index}".
Status validate(std::string_view bytes);

bool is_valid(std::string_view bytes);

/// Appends the UTF-8 form of `code_point`, which must be a Unicode scalar value.
void append(std::string& out, char32_t code_point);

/// `bytes` as UTF-8 with each invalid sequence replaced by U+FFFD (maximal subparts, as the
/// Unicode standard recommends).
std::string decode_lossy(std::string_view bytes);

}  // namespace orvane::utf8
