#pragma once
// One datagram of a Unix socket with descriptors beside it. Allocates nothing and calls only
// the system, so the guardian, and a child between fork and exec, may use it too.
#include <sys/types.h>

#include <cstddef>

namespace orvane::os {

/// The most descriptors one datagram carries: a child's three standard streams.
inline constexpr size_t kMaxPassedFds = 3;

/// Sends `size` bytes and, beside them, `fd_count` descriptors (at most `kMaxPassedFds`).
/// An interrupted send is retried; a closed peer is an error (EPIPE), never a signal. The
/// bytes sent, or -1 with errno set.
ssize_t send_with_fds(int socket, const void* data, size_t size, const int* fds = nullptr, size_t fd_count = 0);

struct Received {
  /// The bytes received: 0 at the end of the stream, -1 with errno set on an error.
  ssize_t bytes = -1;
  /// The descriptors that came beside them, closed on exec; the caller owns them.
  int fds[kMaxPassedFds] = {-1, -1, -1};
  size_t fd_count = 0;
  /// The datagram or its descriptors did not fit; descriptors beyond `fds` were closed.
  bool truncated = false;
};

/// Receives one datagram into `data`; an interrupted receive is retried.
Received receive_with_fds(int socket, void* data, size_t size);

}  // namespace orvane::os
