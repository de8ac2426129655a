#include "os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "os/error.h"

namespace orvane::os {
namespace {

Result<sockaddr_in> loopback_address(const std::string& ipv4, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) return system_failure(EINVAL);
  return address;
}

// One dump of the listening TCP sockets of `family` on `port`, added to `found`.
Status add_listening_sockets(const Fd& netlink, uint8_t family, uint16_t port, std::vector<ListeningSocket>& found) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.body.sdiag_family = family;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = 1U << TCP_LISTEN;
  request.body.id.idiag_sport = htons(port);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return last_system_failure();

  alignas(nlmsghdr) char buffer[16384];
  while (true) {
    sockaddr_nl sender{};
    socklen_t sender_length = sizeof sender;
    ssize_t got =
        ::recvfrom(netlink.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &sender_length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_system_failure();
    if (got == 0) return failure("the socket diagnostics ended without an answer");
    // Only the kernel speaks for its sockets.
    if (sender.nl_pid != 0) continue;
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) return ok();
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return system_failure(error->error < 0 ? -error->error : EPROTO);
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      // The port in the request only narrows the search on kernels that read it.
      if (socket->idiag_state != TCP_LISTEN || ntohs(socket->id.idiag_sport) != port) continue;
      ListeningSocket listening;
      listening.ipv6 = socket->idiag_family == AF_INET6;
      std::memcpy(listening.address.data(), socket->id.idiag_src, listening.ipv6 ? 16 : 4);
      listening.inode = socket->idiag_inode;
      found.push_back(listening);
    }
  }
}

}  // namespace

Result<Fd> connect_tcp(const std::string& ipv4, uint16_t port, std::chrono::milliseconds limit) {
  sockaddr_in address = TRY(loopback_address(ipv4, port));
  Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return last_system_failure();
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return last_system_failure();
    pollfd waiting{socket.get(), POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return last_system_failure();
      if (ready == 0) return system_failure(ETIMEDOUT);
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return last_system_failure();
    if (error != 0) return system_failure(error);
  }
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_system_failure();
  return socket;
}

Status set_receive_timeout(const Fd& socket, std::chrono::milliseconds limit) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) {
    return last_system_failure();
  }
  return ok();
}

Status send_all(const Fd& socket, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(socket.get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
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
  if (got < 0) return last_system_failure();
  buffer.resize(static_cast<size_t>(got));
  return buffer;
}

Result<Fd> listen_loopback(uint16_t port) {
  sockaddr_in address = TRY(loopback_address("127.0.0.1", port));
  Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return last_system_failure();
  int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return last_system_failure();
  if (::listen(socket.get(), 64) != 0) return last_system_failure();
  return socket;
}

Result<uint16_t> local_port(const Fd& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_system_failure();
  return ntohs(address.sin_port);
}

Result<Fd> accept_connection(const Fd& listener) {
  int accepted;
  do {
    accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) return last_system_failure();
  return Fd(accepted);
}

Result<std::vector<ListeningSocket>> listening_tcp_sockets(uint16_t port) {
  Fd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink.valid()) return last_system_failure();
  std::vector<ListeningSocket> found;
  TRY(add_listening_sockets(netlink, AF_INET, port, found));
  // A kernel without IPv6 has no such listener.
  if (Status v6 = add_listening_sockets(netlink, AF_INET6, port, found); !v6 && v6.error().os_error() != ENOENT) {
    return failure(v6.error());
  }
  return found;
}

}  // namespace orvane::os
