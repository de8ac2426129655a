#pragma once
// Host parsing: domains through IDNA, IPv4 in every number form, IPv6, opaque hosts.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url::detail {

/// Parses the host part of an address and gives its serialisation: a lower-case ASCII
/// domain, dotted IPv4, bracketed and compressed IPv6, or a percent-encoded opaque host
/// (`is_opaque`, for schemes that are not special).
Result<std::string> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace orvane::url::detail
