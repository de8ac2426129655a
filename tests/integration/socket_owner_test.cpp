// Which process group holds a loopback port's listener, asked of the kernel for real
// listeners: one in this test process, one in another process's group.
#include "os/socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/socket.h"
#include "support/local_host_support.h"

namespace orvane::os {
namespace {

// The tests need only a listening port, so the handler does nothing with a connection.
void closing_at_once(const Fd&, const std::string&, const std::shared_future<void>&) {}

TEST(LoopbackListenerInGroup, OnlyTheGroupHoldingTheListenerOwnsThePort) {
  testing::ScriptedServer ours(closing_at_once, false);
  testing::ForeignListener foreign;
  // Leaving the block destroys the server, which yields a port number that was really in use but
  // has no listener any more.
  uint16_t closed_port;
  {
    testing::ScriptedServer gone(closing_at_once, false);
    closed_port = gone.port();
  }
  struct Case {
    const char* name;
    uint16_t port;
    pid_t group;
    bool owned;
  };
  // Each listener is asked about with both groups, so an answer that looked only at the port, or
  // only at the group, would fail a row. The foreign process's id doubles as its group id, which
  // holds only while that process leads its own group.
  const std::vector<Case> cases = {
      {"our listener, our group", ours.port(), ::getpgrp(), true},
      {"our listener, the other group", ours.port(), foreign.pid(), false},
      {"the other listener, its group", foreign.port(), foreign.pid(), true},
      {"the other listener, our group", foreign.port(), ::getpgrp(), false},
      {"nobody listening", closed_port, ::getpgrp(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<bool> owned = loopback_listener_in_group(c.port, c.group);
    // A port without a listener must give a successful false; an error is a different answer and
    // ends the test.
    ASSERT_TRUE(owned) << owned.error().text();
    EXPECT_EQ(*owned, c.owned);
  }
}

// Listeners bound in this process to each kind of address, and whether a connection to
// 127.0.0.1 reaches them: the diagnostics and the tables must both say so, alike.
int listen_on(int family, const char* address) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Zeroed storage leaves the port at 0, so the kernel picks a free one at bind and the caller
  // reads it back from the socket.
  sockaddr_storage storage{};
  socklen_t length;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &v4->sin_addr);
    length = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address, &v6->sin6_addr);
    // Turned off explicitly, and before bind, because the system default may differ: the IPv6
    // wildcard and the IPv4-mapped address take IPv4 connections only on a socket that is not
    // limited to IPv6.
    int only_v6 = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only_v6, sizeof only_v6);
    length = sizeof *v6;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(LoopbackListeners, DiagnosticsAndTablesAgreeOnWhatTakesLoopbackConnections) {
  struct Case {
    const char* name;
    int family;
    const char* address;
    bool takes_loopback;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", AF_INET, "127.0.0.1", true},
      {"IPv4 wildcard", AF_INET, "0.0.0.0", true},
      {"another loopback address", AF_INET, "127.0.0.2", false},
      {"IPv6 wildcard", AF_INET6, "::", true},
      {"IPv4-mapped 127.0.0.1", AF_INET6, "::ffff:127.0.0.1", true},
      {"IPv6 loopback", AF_INET6, "::1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fd listener(listen_on(c.family, c.address));
    // Any failure to open, bind or listen skips an IPv6 row, whereas an IPv4 row must succeed.
    if (!listener.valid() && c.family == AF_INET6) continue;  // no IPv6 here
    ASSERT_TRUE(listener.valid());
    // The inode number identifies this very socket in the sets returned below.
    struct stat status{};
    ASSERT_EQ(::fstat(listener.get(), &status), 0);
    uint16_t port = *local_port(listener);
    Result<std::set<unsigned long>> asked = loopback_listeners(port);
    Result<std::set<unsigned long>> read = loopback_listeners_from_tables(port);
    ASSERT_TRUE(asked) << asked.error().text();
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(asked->contains(status.st_ino), c.takes_loopback);
    // Comparing the whole sets also catches a listener that only one of the two sources reports,
    // which the check for our own inode would miss.
    EXPECT_EQ(*asked, *read);
  }
}

}  // namespace
}  // namespace orvane::os
