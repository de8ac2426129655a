#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "os/bind_watch.h"
#include "os/loopback_twin.h"

namespace orvane::os {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#else
#error "the bind watch needs this machine's audit architecture"
#endif

// Tries at a free port pair: a port free on ::1 may be taken on IPv4 already.
constexpr int kFreePortTries = 64;

union Address {
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

// Addresses that take connections to 127.0.0.1 or ::1.
bool reaches_loopback(const Address& address) {
  if (address.any.sa_family == AF_INET) {
    uint32_t host = ntohl(address.v4.sin_addr.s_addr);
    return host == INADDR_LOOPBACK || host == INADDR_ANY;
  }
  if (address.any.sa_family == AF_INET6) {
    return IN6_IS_ADDR_LOOPBACK(&address.v6.sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&address.v6.sin6_addr);
  }
  return false;
}

uint16_t port_of(const Address& address) {
  return ntohs(address.any.sa_family == AF_INET ? address.v4.sin_port : address.v6.sin6_port);
}

void set_port(Address& address, uint16_t port) {
  (address.any.sa_family == AF_INET ? address.v4.sin_port : address.v6.sin6_port) = htons(port);
}

socklen_t length_of(const Address& address) {
  return address.any.sa_family == AF_INET ? sizeof address.v4 : sizeof address.v6;
}

// The family of a TCP socket, or 0 for any other kind.
int stream_family(int socket) {
  int type = 0;
  socklen_t length = sizeof type;
  Address address{};
  socklen_t address_length = sizeof address;
  if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
      ::getsockname(socket, &address.any, &address_length) != 0) {
    return 0;
  }
  return address.any.sa_family == AF_INET || address.any.sa_family == AF_INET6 ? address.any.sa_family : 0;
}

// A copy of the trapped process's descriptor, sharing its socket.
int borrow_descriptor(pid_t pid, int fd) {
  int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return -1;
  int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, process, fd, 0));
  ::close(process);
  return copy;
}

// The address a trapped bind asks for, read from the caller's memory.
bool requested_address(const seccomp_notif& call, int family, Address& address) {
  const size_t wanted = family == AF_INET ? sizeof address.v4 : sizeof address.v6;
  if (call.data.args[2] < wanted) return false;
  iovec local{&address, wanted};
  iovec remote{reinterpret_cast<void*>(call.data.args[1]), wanted};
  return ::process_vm_readv(call.pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(wanted) &&
         address.any.sa_family == family;
}

// Binds the tree's `socket` to `address` as its own bind would, holding [::1] on the same
// port first for an IPv4 socket. The error number, or 0 with `outcome` filled.
int bind_with_twin(int socket, Address address, TwinOutcome& outcome) {
  const bool ipv4 = address.any.sa_family == AF_INET;
  const uint16_t asked = port_of(address);
  for (int attempt = 0; attempt < kFreePortTries; ++attempt) {
    int twin = -1;
    if (ipv4) {
      twin = bind_ipv6_loopback(asked);
      if (twin < 0 && !without_ipv6_loopback(-twin)) {
        // Someone holds [::1] on the port asked for: the tree binds it all the same, and
        // the outcome says that its other family is not ours.
        if (asked != 0 && ::bind(socket, &address.any, length_of(address)) != 0) return errno;
        if (asked == 0) continue;
        outcome = {asked, -1, -twin};
        return 0;
      }
      if (twin >= 0) set_port(address, bound_port(twin));
    }
    if (::bind(socket, &address.any, length_of(address)) == 0) {
      // An IPv6 socket of the tree holds ::1 itself.
      outcome = {bound_port(socket), twin, 0};
      return 0;
    }
    int error = errno;
    if (twin >= 0) ::close(twin);
    // Only a port taken on IPv4 after it was free on ::1 is worth another try.
    if (error != EADDRINUSE || asked != 0 || twin < 0) return error;
  }
  return EADDRINUSE;
}

}  // namespace

int watch_binds() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_bind, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_listen, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // A filter without privileges requires that the tree gains none through exec, which the
  // local host never needs.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -errno;
  int watch =
      static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
  return watch < 0 ? -errno : watch;
}

void answer_bind(int watch, TwinReport report, void* context) {
  seccomp_notif call;
  std::memset(&call, 0, sizeof call);
  if (::ioctl(watch, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) return;
  seccomp_notif_resp answer;
  std::memset(&answer, 0, sizeof answer);
  answer.id = call.id;
  answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;

  int socket = borrow_descriptor(call.pid, static_cast<int>(call.data.args[0]));
  // Where the system forbids reaching into the tree (a stricter ptrace policy), its ports
  // cannot be held first; the report says so, and the tree goes on unwatched.
  if (socket < 0) report({0, -1, errno}, context);
  int family = socket >= 0 ? stream_family(socket) : 0;
  // The caller may have gone since the call was trapped, its memory with it.
  if (family != 0 && ::ioctl(watch, SECCOMP_IOCTL_NOTIF_ID_VALID, &call.id) == 0) {
    Address address{};
    socklen_t length = sizeof address;
    bool bind_now = false;
    if (call.data.nr == __NR_bind) {
      bind_now = requested_address(call, family, address) && reaches_loopback(address);
    } else if (::getsockname(socket, &address.any, &length) == 0 && port_of(address) == 0) {
      // Listening on an unbound socket binds it to the wildcard and a free port first.
      Address wildcard{};
      wildcard.any.sa_family = static_cast<sa_family_t>(family);
      address = wildcard;
      bind_now = true;
    }
    if (bind_now) {
      TwinOutcome outcome;
      int error = bind_with_twin(socket, address, outcome);
      if (error == 0) report(outcome, context);
      // The bind is done here, or failed as the tree's own would have; a listen goes on.
      if (call.data.nr == __NR_bind) {
        answer.flags = 0;
        answer.error = -error;
      }
    }
  }
  if (socket >= 0) ::close(socket);
  (void)::ioctl(watch, SECCOMP_IOCTL_NOTIF_SEND, &answer);
}

}  // namespace orvane::os
