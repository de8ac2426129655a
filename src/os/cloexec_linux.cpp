/*
 * Asks for close-on-exec in the very call that makes or receives each descriptor, using the flags
 * Linux has for it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/cloexec.h"

namespace orvane::os {

int open_socket(int domain, int type, int protocol, bool nonblocking) {
  // Linux takes both flags as extra bits of the type argument.
  return ::socket(domain, type | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), protocol);
}

int open_socket_pair(int domain, int type, int ends[2]) { return ::socketpair(domain, type | SOCK_CLOEXEC, 0, ends); }

int open_pipe(int ends[2], bool nonblocking) { return ::pipe2(ends, O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0)); }

int accept_connection_fd(int listener) {
  int accepted;
  do {
    // Linux does not pass the listener's O_NONBLOCK on, so the accepted socket blocks.
    accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  return accepted;
}

ssize_t receive_message(int socket, msghdr& message) { return ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC); }

}  // namespace orvane::os
