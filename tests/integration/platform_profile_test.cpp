// The two platform profiles' tool calls. The macOS tools are not on this machine, so that
// profile's vectors are checked as data; the Linux profile's run the real tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/files.h"
#include "os/platform.h"
#include "os/spawn.h"
#include "support/temp_dir.h"

namespace orvane::os {
namespace {

// A bundle path that a shell would split, expand or run were it ever put in a script's text.
const std::string kHostileBundle = "/Applications/My App \"$(touch x)\"; `id`.app";

// One row of a table: the call a profile gave beside the one it should give. An empty optional
// means the profile has no tool to run for that step.
struct Vector {
  const char* name;
  std::optional<ToolCall> call;
  std::optional<ToolCall> expected;
};

void expect_vectors(const std::vector<Vector>& vectors) {
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    // Once this holds, both calls are set or both are empty, so the check of `call` alone on the
    // next line covers `expected` as well. A mismatch leaves this helper only; the calling test
    // goes on.
    ASSERT_EQ(vector.call.has_value(), vector.expected.has_value());
    if (!vector.call) continue;
    EXPECT_EQ(vector.call->program, vector.expected->program);
    EXPECT_EQ(vector.call->args, vector.expected->args);
  }
}

// The process id 4242 goes into the relaunch but is in none of its expected arguments: this
// profile waits a fixed second instead. After `-c` and the script, `sh` becomes $0 and the bundle
// $1, so the shell never parses the path as script text.
TEST(PlatformProfile, MacosVectorsAsDataForWantOfItsTools) {
  const PlatformProfile& macos = macos_profile();
  EXPECT_EQ(macos.feed_platform_key, "darwin-aarch64");
  EXPECT_EQ(macos.tar, "/usr/bin/tar");
  EXPECT_EQ(macos.curl, "/usr/bin/curl");
  expect_vectors({
      {"copy, cloned where the file system allows", macos.copy_file("/a b/from", "/c d/to"),
       ToolCall{"/bin/cp", {"-c", "/a b/from", "/c d/to"}}},
      {"relaunch, the bundle a positional parameter only", macos.relaunch(kHostileBundle, 4242),
       ToolCall{"/bin/sh", {"-c", "sleep 1; exec /usr/bin/open -n -W \"$1\"", "sh", kHostileBundle}}},
      {"quarantine cleared from the whole bundle", macos.clear_quarantine(kHostileBundle),
       ToolCall{"/usr/bin/xattr", {"-dr", "com.apple.quarantine", kHostileBundle}}},
  });
}

TEST(PlatformProfile, LinuxVectorsRunTheRealTools) {
  const PlatformProfile& ours = linux_profile();
  EXPECT_EQ(ours.feed_platform_key, "linux-x86_64");
  const ToolCall relaunch = ours.relaunch(kHostileBundle, 4242);
  // Must stop the test on another count, since args[1] is read below.
  ASSERT_EQ(relaunch.args.size(), 5u);
  // The relaunch script is compared with itself, so its wording is left open; the program and the
  // other four arguments are pinned, with the process id as the text "4242".
  expect_vectors({
      {"copy, cloned where the file system allows", ours.copy_file("/a b/from", "/c d/to"),
       ToolCall{"/bin/cp", {"--reflink=auto", "/a b/from", "/c d/to"}}},
      {"relaunch, the bundle and the old process positional parameters only", relaunch,
       ToolCall{"/bin/sh", {"-c", relaunch.args[1], "sh", kHostileBundle, "4242"}}},
      {"no quarantine to clear", ours.clear_quarantine(kHostileBundle), std::nullopt},
  });
  // The path may reach the script only as a parameter, never as part of its text.
  EXPECT_EQ(relaunch.args[1].find(kHostileBundle), std::string::npos);

  testing::TempDir tmp;
  ASSERT_TRUE(write_file(tmp / "from file", "the content"));
  const ToolCall copy = ours.copy_file(tmp / "from file", tmp / "to file");
  Result<int> copied = run_and_wait({.program = copy.program, .args = copy.args});
  ASSERT_TRUE(copied) << copied.error().text();
  EXPECT_TRUE(exited_successfully(*copied)) << describe_wait_status(*copied);
  EXPECT_EQ(read_file(tmp / "to file").value_or(""), "the content");

  // The relaunch starts the bundle's executable once the old process has gone (here it
  // never ran), whatever characters the bundle's path holds.
  const std::string bundle = tmp / "My App \"$(touch x)\"; `id`.app";
  ASSERT_TRUE(create_dir_all(bundle + "/Contents/MacOS"));
  const std::string executable = bundle + "/Contents/MacOS/orvane";
  // Writes the marker beside itself, found through $0, so the marker shows that this very file was
  // started under its full path.
  ASSERT_TRUE(write_file(executable, "#!/bin/sh\necho relaunched > \"$(dirname \"$0\")/marker\"\n"));
  ASSERT_EQ(::chmod(executable.c_str(), 0700), 0);
  Result<Child> gone = spawn({.program = "/bin/true"});
  ASSERT_TRUE(gone);
  const pid_t old_pid = gone->pid;
  // Reaping matters: until it is waited for, an ended child still holds its process id.
  ASSERT_TRUE(gone->wait());
  const ToolCall started = ours.relaunch(bundle, old_pid);
  // Running in the temporary folder means a `touch x` expanded from the bundle's name would leave
  // its file there, where the last check looks.
  Result<int> relaunched = run_and_wait({.program = started.program, .args = started.args, .working_dir = tmp.path()});
  ASSERT_TRUE(relaunched) << relaunched.error().text();
  EXPECT_TRUE(exited_successfully(*relaunched)) << describe_wait_status(*relaunched);
  // Read as soon as the relaunch returns, so the shell must not end before the bundle's executable
  // has finished.
  EXPECT_EQ(read_file(bundle + "/Contents/MacOS/marker").value_or(""), "relaunched\n");
  EXPECT_FALSE(exists(tmp / "x"));
}

}  // namespace
}  // namespace orvane::os
