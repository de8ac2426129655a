// A child's standard output captured with a limit: what it writes beyond it never reaches
// our memory, and the child is stopped at once, ours or the guardian's.
#include <gtest/gtest.h>

#include "os/guardian.h"
#include "os/spawn.h"

namespace orvane::os {
namespace {

TEST(CaptureLimit, AChildWritingPastTheLimitIsKilledAndItsOutputCut) {
  struct Case {
    std::string name;
    std::string script;
    bool exceeded;
    std::string status;
  };
  // 1000 bytes is the limit: exactly that much is kept whole, one byte more stops the child
  // even while it then waits for ever.
  const Case cases[] = {
      {"the limit exactly", "head -c 1000 /dev/zero", false, "exit status: 0"},
      {"one byte more, then a wait", "head -c 1001 /dev/zero; exec sleep 600", true, "signal: 9 (SIGKILL)"},
      {"without end", "exec cat /dev/zero", true, "signal: 9 (SIGKILL)"},
  };
  auto guardian = Guardian::start();
  ASSERT_TRUE(guardian) << guardian.error().text();
  for (bool owned : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (owned ? ", the guardian's child" : ", our child"));
      SpawnOptions options{.program = "/bin/sh", .args = {"-c", c.script}};
      if (owned) options.owner = *guardian;
      auto output = run_and_capture(options, 1000);
      ASSERT_TRUE(output) << output.error().text();
      EXPECT_EQ(output->out, std::string(1000, '\0'));
      EXPECT_EQ(output->out_exceeded_limit, c.exceeded);
      EXPECT_EQ(describe_wait_status(output->status), c.status);
    }
  }
}

}  // namespace
}  // namespace orvane::os
