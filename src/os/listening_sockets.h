#pragma once
// The listening TCP sockets of the whole system, as the kernel describes them.
#include <array>
#include <cstdint>
#include <vector>

#include "base/result.h"

namespace orvane::os {

/// A TCP socket in the listening state, as the kernel's socket diagnostics describe it.
struct ListeningSocket {
  bool ipv6 = false;
  /// The bound address in network order; an IPv4 address fills the first four bytes.
  std::array<uint8_t, 16> address{};
  unsigned long inode = 0;
};

/// The TCP sockets of the whole system listening on `port`, over IPv4 and IPv6. Asked of
/// the kernel's socket diagnostics, which visit the listening sockets alone: the tables in
/// /proc/net walk every connection of the system, several milliseconds on a large machine.
Result<std::vector<ListeningSocket>> listening_tcp_sockets(uint16_t port);

}  // namespace orvane::os
