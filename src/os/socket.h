#pragma once
// TCP on the loopback interface, with time limits.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

/// Connects to an IPv4 address in dotted form, giving up after `limit`.
Result<Fd> connect_tcp(const std::string& ipv4, uint16_t port, std::chrono::milliseconds limit);

Status set_receive_timeout(const Fd& socket, std::chrono::milliseconds limit);

/// Sends every byte, repeating after partial sends and interruptions. A send that takes no
/// bytes gives "failed to write whole buffer". Never raises the broken-pipe signal.
Status send_all(const Fd& socket, std::string_view data);

/// One receive call of at most `max_bytes`; empty at end of stream.
Result<std::string> receive_once(const Fd& socket, size_t max_bytes);

/// A listening socket on 127.0.0.1; port 0 picks a free one.
Result<Fd> listen_loopback(uint16_t port);
Result<uint16_t> local_port(const Fd& socket);
Result<Fd> accept_connection(const Fd& listener);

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
