/*
 * Makes IPv4 stream sockets and moves bytes over them, turning failed calls into error results. A
 * client goes through connect_tcp, then set_receive_timeout if reads should be bounded, then
 * send_all and receive_once. A server goes through listen_loopback, local_port to learn a port the
 * kernel chose, and accept_connection. connect_tcp needs non-blocking mode only while connecting
 * and hands back a blocking socket.
 */
#include "os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "os/cloexec.h"
#include "os/error.h"

namespace orvane::os {
namespace {

Result<sockaddr_in> loopback_address(const std::string& ipv4, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // inet_pton returns 0 for malformed text without setting errno, so EINVAL is supplied here. Any
  // dotted address passes, not only 127.x.x.x.
  if (::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) return syscall_failure("inet_pton", EINVAL);
  return address;
}

}  // namespace

Result<Fd> connect_tcp(const std::string& ipv4, uint16_t port, std::chrono::milliseconds limit) {
  sockaddr_in address = TRY(loopback_address(ipv4, port));
  Fd socket(open_socket(AF_INET, SOCK_STREAM, 0, true));
  if (!socket.valid()) return last_syscall_failure("socket");
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // EINPROGRESS means the handshake continues in the background; any other error is final.
    if (errno != EINPROGRESS) return last_syscall_failure("connect");
    pollfd waiting{socket.get(), POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // After an interruption only the remainder is waited for: with a limit of 500 ms and a
      // signal after 200 ms, poll gets about 300. The clamp to 0 matters because poll takes a
      // negative time as no limit.
      int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return last_syscall_failure("poll");
      if (ready == 0) return syscall_failure("connect", ETIMEDOUT);
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Becoming writable says only that the attempt has ended; SO_ERROR tells how, with 0 for
    // success.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      return last_syscall_failure("getsockopt");
    if (error != 0) return syscall_failure("connect", error);
  }
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_syscall_failure("fcntl");
  return socket;
}

Status set_receive_timeout(const Fd& socket, std::chrono::milliseconds limit) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  // tv_usec must stay below a million, so 1500 ms is split into 1 s and 500000 µs. A limit of 0
  // turns the timeout off.
  value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) {
    return last_syscall_failure("setsockopt");
  }
  return ok();
}

Status send_all(const Fd& socket, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(socket.get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return last_syscall_failure("send");
    }
    if (sent == 0) return failure("failed to write whole buffer");
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return ok();
}

Result<std::string> receive_once(const Fd& socket, size_t max_bytes) {
  std::string buffer(max_bytes, '\0');
  ssize_t got;
  do {
    got = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
  } while (got < 0 && errno == EINTR);
  // A receive timeout that runs out also arrives here, as EAGAIN.
  if (got < 0) return last_syscall_failure("recv");
  buffer.resize(static_cast<size_t>(got));
  return buffer;
}

Result<Fd> listen_loopback(uint16_t port) {
  sockaddr_in address = TRY(loopback_address("127.0.0.1", port));
  Fd socket(open_socket(AF_INET, SOCK_STREAM, 0));
  if (!socket.valid()) return last_syscall_failure("socket");
  // Allows binding again while connections of an earlier listener linger in TIME_WAIT.
  int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return last_syscall_failure("bind");
  if (::listen(socket.get(), 64) != 0) return last_syscall_failure("listen");
  return socket;
}

Result<uint16_t> local_port(const Fd& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return last_syscall_failure("getsockname");
  return ntohs(address.sin_port);
}

Result<Fd> accept_connection(const Fd& listener) {
  int accepted = accept_connection_fd(listener.get());
  if (accepted < 0) return last_syscall_failure("accept");
  return Fd(accepted);
}

}  // namespace orvane::os
