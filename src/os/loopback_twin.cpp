/*
 * Holds a port on ::1 and returns either the descriptor or a negated errno in one int, so callers
 * test for a negative value first; bound_port then tells which port the kernel chose when 0 was
 * asked for.
 */
#include "os/loopback_twin.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "os/cloexec.h"

namespace orvane::os {

int bind_ipv6_loopback(uint16_t port) {
  int socket = open_socket(AF_INET6, SOCK_STREAM, 0);
  if (socket < 0) return -errno;
  // Without it a dual-stack socket would also claim the IPv4 port, which is the host's.
  const int only = 1;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  if (::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0 ||
      ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, so the cause is saved first.
    int error = errno;
    ::close(socket);
    return -error;
  }
  return socket;
}

uint16_t bound_port(int socket) {
  // Large enough for either family; ss_family then tells which one was filled in.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  return 0;
}

// Expects the positive number, so a result of bind_ipv6_loopback must be negated first.
bool without_ipv6_loopback(int error_number) { return error_number == EADDRNOTAVAIL || error_number == EAFNOSUPPORT; }

}  // namespace orvane::os
