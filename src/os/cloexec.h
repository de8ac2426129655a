#pragma once
// New descriptors that are closed on exec from the moment they exist. A child forked by
// another thread between a descriptor's creation and a separate flag change would keep it
// open, and could hold a pipe's end or a listening port for as long as it runs. Where the
// system offers an atomic form each call uses it. Raw descriptors, no allocation: the
// guardian and a child between fork and exec use them too.
#include <sys/socket.h>
#include <sys/types.h>

namespace orvane::os {

/// socket(2); `nonblocking` sets O_NONBLOCK as well. The descriptor, or -1 with errno set.
int open_socket(int domain, int type, int protocol, bool nonblocking = false);

/// socketpair(2) into `ends`. 0, or -1 with errno set.
int open_socket_pair(int domain, int type, int ends[2]);

/// pipe(2) into `ends`; `nonblocking` sets O_NONBLOCK on both. 0, or -1 with errno set.
int open_pipe(int ends[2], bool nonblocking = false);

/// accept(2) of one connection, retried when interrupted. The descriptor, or -1 with errno set.
int accept_connection_fd(int listener);

/// recvmsg(2), every descriptor that comes beside the bytes closed on exec. Not retried.
ssize_t receive_message(int socket, msghdr& message);

}  // namespace orvane::os
