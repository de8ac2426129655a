/*
 * Sends the kernel one dump request per address family over a single netlink socket and gathers
 * the answers in one vector. The IPv4 dump is read up to its closing message before the IPv6 one
 * is requested, so their answers do not mix. A failure in either family fails the whole call,
 * except ENOENT for IPv6.
 */
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "os/cloexec.h"
#include "os/error.h"
#include "os/fd.h"
#include "os/listening_sockets.h"

namespace orvane::os {
namespace {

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
  // A mask with one bit per state number: TCP_LISTEN is 10, so this is 0x400 and asks for no other
  // state.
  request.body.idiag_states = 1U << TCP_LISTEN;
  request.body.id.idiag_sport = htons(port);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return last_syscall_failure("sendto");

  // A dump may span several datagrams, each holding several messages, so reading goes on until
  // NLMSG_DONE. The alignment lets the bytes be read in place as headers.
  alignas(nlmsghdr) char buffer[16384];
  while (true) {
    sockaddr_nl sender{};
    socklen_t sender_length = sizeof sender;
    ssize_t got =
        ::recvfrom(netlink.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &sender_length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_syscall_failure("recvfrom");
    if (got == 0) return failure("the socket diagnostics ended without an answer");
    // Only the kernel speaks for its sockets.
    if (sender.nl_pid != 0) continue;
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) return ok();
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        // The kernel sends error numbers negated: -2 becomes 2, the ENOENT that the caller tests
        // for after the IPv6 dump. A code that is not negative carries no error number, so it
        // becomes EPROTO.
        return syscall_failure("recvfrom", error->error < 0 ? -error->error : EPROTO);
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      // The port in the request only narrows the search on kernels that read it.
      if (socket->idiag_state != TCP_LISTEN || ntohs(socket->id.idiag_sport) != port) continue;
      ListeningSocket listening;
      listening.ipv6 = socket->idiag_family == AF_INET6;
      // The source address is already in network order and is copied unchanged; for IPv4 the other
      // twelve bytes stay zero.
      std::memcpy(listening.address.data(), socket->id.idiag_src, listening.ipv6 ? 16 : 4);
      listening.inode = socket->idiag_inode;
      found.push_back(listening);
    }
  }
}

}  // namespace

Result<std::vector<ListeningSocket>> listening_tcp_sockets(uint16_t port) {
  Fd netlink(open_socket(AF_NETLINK, SOCK_DGRAM, NETLINK_SOCK_DIAG));
  if (!netlink.valid()) return last_syscall_failure("socket");
  std::vector<ListeningSocket> found;
  TRY(add_listening_sockets(netlink, AF_INET, port, found));
  // A kernel without IPv6 has no such listener.
  if (Status v6 = add_listening_sockets(netlink, AF_INET6, port, found); !v6 && v6.error().os_error() != ENOENT) {
    return failure(v6.error());
  }
  return found;
}

}  // namespace orvane::os
