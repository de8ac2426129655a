#pragma once
// TCP on the loopback interface, with time limits.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace orvane::os
