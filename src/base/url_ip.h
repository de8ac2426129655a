#pragma once
// IP address hosts of URLs: reading them in the forms the URL Standard accepts and writing
// them in its one canonical form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url::detail {

/// Reads one dotted part of an IPv4 host: decimal, octal with a leading "0", or hex with
/// "0x". Values beyond 32 bits are clamped, which every caller treats as out of range.
std::optional<uint64_t> parse_ipv4_number(std::string_view part);

/// Reads an IPv4 host of one to four parts, the last filling the remaining bytes.
Result<uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(uint32_t address);

using Ipv6Address = std::array<uint16_t, 8>;
/// Reads the text between the brackets of an IPv6 host.
Result<Ipv6Address> parse_ipv6(std::u32string_view input);
/// Lower-case hex pieces with the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace orvane::url::detail
