// How the local host is to be started, and the one environment variable that can change it.
#include "localhost/launch_plan.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "os/executable.h"
#include "os/files.h"
#include "os/spawn.h"
#include "support/temp_dir.h"

namespace orvane::localhost {
namespace {

// Checks how plan_launch picks the program, entry script and working folder, and how
// node_from_environment reads ORVANE_NODE. The plan tests hand the override in as a callback, so
// they can set its value and see whether it was called without touching the environment. The
// environment tests instead start this same test binary again with the variable set for the child,
// and find the value in what the child prints.
TEST(PlanLaunch, SourceTreeWithoutArchiveUsesTheOverrideOrNode) {
  testing::TempDir tmp;
  ASSERT_TRUE(os::write_file(tmp / "runtime-id.txt", "runtime-1"));
  struct Case {
    // No value and an empty value differ: unset gives "node", while "" stays "" as the program.
    std::optional<std::string> override_value;
    std::string program;
  };
  for (const Case& c :
       std::vector<Case>{{std::nullopt, "node"}, {"", ""}, {"/opt/node/bin/node", "/opt/node/bin/node"}}) {
    SCOPED_TRACE(c.program);
    Result<LaunchPlan> plan = plan_launch(tmp.path(), tmp / "data", {"/src/orvane", [&c] { return c.override_value; }});
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(plan->program, c.program);
    EXPECT_EQ(plan->entry_script, "/src/orvane/apps/daemon/start.mjs");
    EXPECT_EQ(plan->working_dir, "/src/orvane");
  }
}

TEST(PlanLaunch, ArchiveMeansPackagedModeWhichNeverConsultsTheOverride) {
  testing::TempDir tmp;
  std::string resources = tmp / "Resources";
  ASSERT_TRUE(os::create_dir_all(tmp / "tree/app/apps/daemon"));
  ASSERT_TRUE(os::write_file(tmp / "tree/app/apps/daemon/start.mjs", ""));
  ASSERT_TRUE(os::create_dir_all(resources));
  // With -C the member names start at "app/", so unpacking under data/runtime gives
  // data/runtime/app/apps/daemon/start.mjs.
  Result<int> packed =
      os::run_and_wait({"/usr/bin/tar", {"-cf", resources + "/runtime.tar", "-C", tmp / "tree", "app"}});
  ASSERT_TRUE(packed && os::exited_successfully(*packed));
  for (const char* name : {"runtime-id.txt", "node", "node-id.txt"})
    ASSERT_TRUE(os::write_file(resources + "/" + name, "x"));
  ASSERT_TRUE(os::create_dir(tmp / "data"));
  bool consulted = false;

  Result<LaunchPlan> plan = plan_launch(resources, tmp / "data", {"/src/orvane", [&consulted] {
                                                                    consulted = true;
                                                                    return std::optional<std::string>("/opt/node");
                                                                  }});

  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_FALSE(consulted);
  EXPECT_EQ(plan->program, tmp / "data/bin/node");
  EXPECT_EQ(plan->entry_script, tmp / "data/runtime/app/apps/daemon/start.mjs");
  EXPECT_EQ(plan->working_dir, tmp / "data/runtime/app");
  // The script existed only inside the archive and the separate tree, so finding it here shows
  // that planning unpacks the archive as well as naming paths.
  EXPECT_TRUE(os::exists(plan->entry_script));
}

// Runs only as a child of the test below, which sets ORVANE_NODE for it.
TEST(NodeFromEnvironment, DISABLED_PrintsWhatItRead) {
  std::optional<std::string> node = node_from_environment();
  // The brackets keep an empty value, printed as "[]", apart from an unset one, printed as "none".
  std::printf("node override: %s\n", node ? ("[" + *node + "]").c_str() : "none");
}

TEST(NodeFromEnvironment, Utf8ValueIsUsedAsGivenAndAnyOtherIgnored) {
  Result<std::string> self = os::current_executable_path();
  ASSERT_TRUE(self);
  struct Case {
    std::string value;
    std::string read;
  };
  // The literals are split after the escapes because "d" and "e" are hex digits and would be read
  // as part of them. The bytes c3 b6 form one UTF-8 character; f6 followed by "d" is not valid
  // UTF-8.
  for (const Case& c : std::vector<Case>{{"", "[]"},
                                         {"/opt/node", "[/opt/node]"},
                                         {"/opt/n\xc3\xb6"
                                          "de",
                                          "[/opt/n\xc3\xb6"
                                          "de]"},
                                         {"/opt/n\xf6"
                                          "de",
                                          "none"}}) {
    SCOPED_TRACE(c.value);
    os::SpawnOptions child{
        *self, {"--gtest_filter=NodeFromEnvironment.DISABLED_PrintsWhatItRead", "--gtest_also_run_disabled_tests"}};
    child.env_overrides = {{"ORVANE_NODE", c.value}};
    Result<os::CapturedOutput> output = os::run_and_capture(child);
    ASSERT_TRUE(output);
    // The child's output also holds the test runner's own lines, hence a search; the closing line
    // break pins the end of the value.
    EXPECT_NE(output->out.find("node override: " + c.read + "\n"), std::string::npos) << output->out;
  }
}

}  // namespace
}  // namespace orvane::localhost
