// The other loopback family of the local host's port: [::1] held for the host before anyone
// can see its port, refused to every other bind, and released with the host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "os/guardian.h"
#include "os/loopback_twin.h"
#include "os/signals.h"
#include "os/socket.h"
#include "os/spawn.h"
#include "support/processes.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;
using Twin = Guardian::Twin;

constexpr auto kBound = 20s;

// Listens on 127.0.0.1 on the port given (0: one the kernel picks), answers "ours" and
// prints the port once it listens.
constexpr const char* kListener =
    "const s = require('net').createServer((c) => c.end('ours'));"
    "s.listen(Number(process.argv[1]), '127.0.0.1', () => console.log(s.address().port));";

// The port is the one the child printed, which differs from the requested one when that was 0.
struct Listener {
  Child child;
  uint16_t port = 0;
};

// Returns only once the child accepts connections, because it prints its port from the listen
// callback. The guardian owns the child, so its end has to be awaited through the guardian, as the
// fixture's stop() does.
Result<Listener> start_listener(const std::shared_ptr<Guardian>& guardian, bool watched, uint16_t port) {
  Listener listener;
  listener.child = TRY(spawn({.program = "node",
                              .args = {"-e", kListener, std::to_string(port)},
                              .out = Stdio::pipe(),
                              .new_process_group = true,
                              .owner = guardian,
                              .hold_ipv6_twins = watched}));
  // Read a byte at a time up to the newline. A child that ends without listening closes its end of
  // the pipe, which leaves the line empty and becomes the failure below rather than a hang.
  std::string line;
  char c;
  while (::read(listener.child.stdout_pipe.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.empty()) return failure("the listener printed no port");
  listener.port = static_cast<uint16_t>(std::stoi(line));
  return listener;
}

// The first answer other than pending.
Result<Twin> settled_twin(Guardian& guardian, pid_t pid, uint16_t port) {
  // An error ends the polling as well as an answer does. If the time runs out, the result is still
  // pending, which the callers' comparisons with held or taken then report.
  Result<Twin> twin = Twin::pending;
  testing::wait_until(
      [&] {
        twin = guardian.hold_ipv6_twin(pid, port);
        return !twin || *twin != Twin::pending;
      },
      kBound);
  return twin;
}

// A bind of the same user's, with the reuse options a squatter would try; 0 or the error.
int bind_error(int family, const char* address, uint16_t port, bool v6only, bool reuse) {
  Fd socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  const int only = v6only ? 1 : 0;
  if (reuse) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  }
  // Large enough for either family; the length given to bind is that of the address actually
  // filled in.
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    ::inet_pton(AF_INET, address, &v4->sin_addr);
    length = sizeof *v4;
  } else {
    ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    ::inet_pton(AF_INET6, address, &v6->sin6_addr);
    length = sizeof *v6;
  }
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return errno;
  // A successful bind is not yet the port won: on Linux, sockets that both set SO_REUSEADDR may
  // share a port until one listens, so a conflict can surface only here.
  return ::listen(socket.get(), 1) == 0 ? 0 : errno;
}

// Gives 0 when something accepts on ::1, else the error. A socket that is bound but does not
// listen yields ECONNREFUSED, just as an unused port does, so this says nothing about whether the
// port is held.
int connect_error_on_ipv6_loopback(uint16_t port) {
  Fd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  return ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

// A port free on both families a moment ago.
uint16_t free_port() {
  Fd twin(bind_ipv6_loopback(0));
  // If ::1 cannot be bound the result is 0, which turns the case using it into one where the
  // kernel picks the port.
  return twin.valid() ? bound_port(twin.get()) : 0;
}

class Ipv6TwinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ignore_broken_pipe();
    // Port 0 cannot collide with anything, so a failure here means that ::1 itself is unusable.
    // Skipping in SetUp keeps the test's body from running.
    if (bind_error(AF_INET6, "::1", 0, true, false) != 0) GTEST_SKIP() << "no IPv6 loopback here";
    Result<std::shared_ptr<Guardian>> started = Guardian::start({.grace = 300ms});
    ASSERT_TRUE(started) << started.error().text();
    guardian = *started;
  }

  // The listener was started in a process group of its own, so its pid names the group too.
  // Waiting for its end matters: the bind after this call expects the port to be free already.
  void stop(const Listener& listener) {
    (void)signal_process_group(listener.child.pid, SIGKILL);
    ASSERT_TRUE(guardian->wait_for(listener.child.pid));
  }

  std::shared_ptr<Guardian> guardian;
};

TEST_F(Ipv6TwinTest, HeldForTheHostsPortRefusingEveryOtherBindUntilTheHostEnds) {
  struct Case {
    const char* name;
    bool watched;
    uint16_t port;
  };
  // The first case can be held only after the kernel has chosen the port; the second names it in
  // advance; the third starts without the watch, so the request in settled_twin is what gets it
  // held.
  const std::vector<Case> cases = {
      {"watched, a port the kernel picks", true, 0},
      {"watched, a port the host names", true, free_port()},
      {"unwatched: held when asked", false, 0},
  };
  struct Squat {
    const char* name;
    int family;
    const char* address;
    bool v6only;
    bool reuse;
  };
  const std::vector<Squat> squats = {
      {"[::1]", AF_INET6, "::1", true, false},
      {"[::1] with address and port reuse", AF_INET6, "::1", true, true},
      {"[::] for IPv6 alone", AF_INET6, "::", true, true},
      {"[::] for both families", AF_INET6, "::", false, true},
      {"0.0.0.0 with address and port reuse", AF_INET, "0.0.0.0", false, true},
      {"::ffff:127.0.0.1", AF_INET6, "::ffff:127.0.0.1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Listener> listener = start_listener(guardian, c.watched, c.port);
    ASSERT_TRUE(listener) << listener.error().text();
    if (c.port != 0) EXPECT_EQ(listener->port, c.port);
    Result<Twin> twin = settled_twin(*guardian, listener->child.pid, listener->port);
    ASSERT_TRUE(twin) << twin.error().text();
    EXPECT_EQ(*twin, Twin::held);

    for (const Squat& squat : squats) {
      SCOPED_TRACE(squat.name);
      EXPECT_EQ(bind_error(squat.family, squat.address, listener->port, squat.v6only, squat.reuse), EADDRINUSE);
    }
    // What an engine reaching "localhost" meets: ::1 refuses at once, 127.0.0.1 is the host.
    EXPECT_EQ(connect_error_on_ipv6_loopback(listener->port), ECONNREFUSED);
    Result<Fd> host = connect_tcp("127.0.0.1", listener->port, 1000ms);
    ASSERT_TRUE(host) << host.error().text();
    ASSERT_TRUE(set_receive_timeout(*host, 5000ms));
    EXPECT_EQ(receive_once(*host, 16).value_or(""), "ours");

    stop(*listener);
    // Tried without the reuse options, so that 0 means nothing holds the address any more, not
    // that it is being shared.
    EXPECT_EQ(bind_error(AF_INET6, "::1", listener->port, true, false), 0) << "released with the host";
  }
}

TEST_F(Ipv6TwinTest, APortWhoseTwinIsHeldElsewhereIsReportedTakenAndNeverHeld) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "unwatched");
    Fd squatter(bind_ipv6_loopback(0));
    ASSERT_TRUE(squatter.valid());
    const uint16_t port = bound_port(squatter.get());
    Result<Listener> listener = start_listener(guardian, watched, port);
    ASSERT_TRUE(listener) << listener.error().text();
    Result<Twin> twin = settled_twin(*guardian, listener->child.pid, port);
    ASSERT_TRUE(twin) << twin.error().text();
    EXPECT_EQ(*twin, Twin::taken);
    // Asked again, still taken, even once the other holder has let go.
    squatter.reset();
    // Asked once without polling, because the answer was already settled. An error is replaced by
    // held, so it fails the comparison instead of passing for taken.
    EXPECT_EQ(guardian->hold_ipv6_twin(listener->child.pid, port).value_or(Twin::held), Twin::taken);
    stop(*listener);
  }
}

}  // namespace
}  // namespace orvane::os
