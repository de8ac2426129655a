#pragma once
// A small compact JSON writer.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orvane::json {

/// `text` as a JSON string literal: quotes and backslashes escaped, \b \t \n \f \r, other
/// characters below U+0020 as \u00xx (lower-case hex), everything else unchanged. Fails
/// when `text` is not valid UTF-8.
Result<std::string> quote(std::string_view text);

/// An object whose members all hold strings, written with no white space, e.g.
/// {"version":"0.2.5"}. Fails when a name or value is not valid UTF-8.
Result<std::string> write_compact_object(const std::vector<std::pair<std::string, std::string>>& string_members);

}  // namespace orvane::json
