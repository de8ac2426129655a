#pragma once
// The other loopback family of a port. A browser engine that reaches "localhost" tries ::1
// before 127.0.0.1, so whoever listens on [::1]:port receives what was meant for a server
// on 127.0.0.1:port. Holding that address, bound and never listening, makes the engine's
// attempt there refused at once, and it goes on to 127.0.0.1; nobody else can bind it
// meanwhile, another user or ourselves with any reuse option, since this socket sets none.
//
// Both calls are safe between fork and exec and in the guardian: they allocate nothing.
#include <cstdint>

namespace orvane::os {

/// A TCP socket bound to [::1]:port, IPv6 only, not listening; port 0 takes a free one.
/// The descriptor, or the error number negated.
int bind_ipv6_loopback(uint16_t port);

/// The socket's own port, or 0.
uint16_t bound_port(int socket);

/// True when the error of `bind_ipv6_loopback` means the machine has no IPv6 loopback: then
/// nothing can be reached there, and nothing needs holding.
bool without_ipv6_loopback(int error_number);

}  // namespace orvane::os
