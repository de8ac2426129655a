// Which process group holds a loopback port's listener, read from the kernel's tables for
// real listeners: one in this test process, one in another process's group.
#include "os/socket_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/local_host_support.h"

namespace orvane::os {
namespace {

void closing_at_once(const Fd&, const std::string&, const std::shared_future<void>&) {}

TEST(LoopbackListenerInGroup, OnlyTheGroupHoldingTheListenerOwnsThePort) {
  testing::ScriptedServer ours(closing_at_once, false);
  testing::ForeignListener foreign;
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
    ASSERT_TRUE(owned) << owned.error().text();
    EXPECT_EQ(*owned, c.owned);
  }
}

}  // namespace
}  // namespace orvane::os
