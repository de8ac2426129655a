#pragma once
// Who holds the socket that answers on a loopback port. A port number is visible to every
// local user and anyone may listen on a free one, so an answer on the port a file names
// proves nothing until the listener is known to be held by the expected processes.
#include <sys/types.h>

#include <cstdint>
#include <set>

#include "base/result.h"

namespace orvane::os {

/// True when the sockets listening for connections to 127.0.0.1 on `port` (bound to that
/// address or to a wildcard, over IPv4 or IPv6) are all open in processes of the process
/// group `group`, and there is at least one. False when one of them is held elsewhere or
/// none is listening.
Result<bool> loopback_listener_in_group(uint16_t port, pid_t group);

/// The inodes of the sockets listening for connections to 127.0.0.1 on `port`, from the
/// kernel's socket diagnostics.
Result<std::set<unsigned long>> loopback_listeners(uint16_t port);

/// The same, read from the tables in /proc/net, for kernels without the diagnostics.
Result<std::set<unsigned long>> loopback_listeners_from_tables(uint16_t port);

}  // namespace orvane::os
