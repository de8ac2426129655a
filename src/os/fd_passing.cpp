/*
 * Carries one message and up to three descriptors over a Unix socket, the descriptors travelling
 * as an SCM_RIGHTS control message. The sender builds that part only when there are descriptors;
 * the receiver offers room for it each time, then copies out what came and closes the excess.
 */
#include "os/fd_passing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/cloexec.h"

namespace orvane::os {

ssize_t send_with_fds(int socket, const void* data, size_t size, const int* fds, size_t fd_count) {
  iovec part{const_cast<void*>(data), size};
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxPassedFds * sizeof(int))];
  msghdr message;
  ::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (fd_count > kMaxPassedFds) {
    errno = EINVAL;
    return -1;
  }
  if (fd_count > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fd_count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(fd_count * sizeof(int));
    ::memcpy(CMSG_DATA(header), fds, fd_count * sizeof(int));
  }
  ssize_t sent;
  // An interrupted sendmsg has sent nothing, so the retry cannot send the message twice.
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

Received receive_with_fds(int socket, void* data, size_t size) {
  Received received;
  iovec part{data, size};
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxPassedFds * sizeof(int))];
  msghdr message;
  ::memset(&message, 0, sizeof message);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  do {
    received.bytes = receive_message(socket, message);
  } while (received.bytes < 0 && errno == EINTR);
  if (received.bytes < 0) return received;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // On 64-bit Linux CMSG_LEN(0) is 16, so a cmsg_len of 28 means 12 bytes, or three descriptors.
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      ::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      // CMSG_SPACE pads: on 64-bit Linux room for 12 bytes becomes 16, so a fourth descriptor can
      // arrive. It is already open in this process and would leak unless closed.
      if (received.fd_count < kMaxPassedFds) {
        received.fds[received.fd_count++] = fd;
      } else {
        ::close(fd);
        received.truncated = true;
      }
    }
  }
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) received.truncated = true;
  return received;
}

}  // namespace orvane::os
