#pragma once
// Who holds the socket that answers on a loopback port. A port number is visible to every
// local user and anyone may listen on a free one, so an answer on the port a file names
// proves nothing until the listener is known to be held by the expected processes.
#include <sys/types.h>

#include <cstdint>

#include "base/result.h"

namespace orvane::os {

/// True when the sockets listening for connections to 127.0.0.1 on `port` (bound to that
/// address or to a wildcard, over IPv4 or IPv6) are all open in processes of the process
/// group `group`, and there is at least one. False when one of them is held elsewhere or
/// none is listening.
Result<bool> loopback_listener_in_group(uint16_t port, pid_t group);

}  // namespace orvane::os
