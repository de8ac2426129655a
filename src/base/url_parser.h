#pragma once
// The WHATWG URL parser.
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace orvane::url {

/// Parses `input` (UTF-8; invalid sequences read as U+FFFD) against an optional base.
/// Failure: a short text naming the fault, such as "invalid URL: host is missing".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace orvane::url
