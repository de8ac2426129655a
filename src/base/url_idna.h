#pragma once
// Domain names to their ASCII form, as URL hosts need them.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url::detail {

/// The URL Standard's "domain to ASCII" with lenient rules: UTS #46 non-transitional
/// processing, no hyphen or DNS length checks, bidi and joiner checks on, and the standard
/// ASCII rules off, followed by the URL Standard's own ban on forbidden code points.
Result<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace orvane::url::detail
