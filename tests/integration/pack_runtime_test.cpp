// The runtime packing script: what it writes and that an unchanged tree keeps its identity.
#include <gtest/gtest.h>

#include "os/files.h"
#include "os/spawn.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Packs the same source tree twice, into two folders, and compares the four outputs byte for byte,
// so anything that varies between runs fails the test. The first folder's output is then checked
// by use: the system tar lists the archive, and the packed node is run for its version, which must
// appear in its identity file.
Result<os::CapturedOutput> run(const std::string& program, std::vector<std::string> args) {
  return os::run_and_capture({program, std::move(args)});
}

TEST(PackRuntime, WritesArchiveNodeAndIdentitiesThatStayForAnUnchangedTree) {
  testing::TempDir tmp;
  const std::string script = std::string(ORVANE_TEST_SOURCE_DIR) + "/tools/pack-runtime";
  for (const char* folder : {"first", "second"}) {
    Result<os::CapturedOutput> packed = run(script, {ORVANE_TEST_SOURCE_DIR, tmp / folder});
    ASSERT_TRUE(packed);
    ASSERT_TRUE(os::exited_successfully(packed->status)) << packed->err;
  }

  for (const char* file : {"runtime.tar", "runtime-id.txt", "node", "node-id.txt"}) {
    SCOPED_TRACE(file);
    Result<std::string> first = os::read_file(tmp / "first/" + file);
    ASSERT_TRUE(first);
    // An unreadable second file becomes a text that differs from the first, so it fails as a
    // mismatch.
    EXPECT_EQ(*first, os::read_file(tmp / "second/" + file).value_or("<unreadable>"));
  }
  EXPECT_TRUE(os::read_file(tmp / "first/runtime-id.txt")->starts_with("runtime-"));
  EXPECT_EQ(os::permissions_of(tmp / "first/node").value_or(0) & 0777, 0755u);

  Result<os::CapturedOutput> listing = run("/usr/bin/tar", {"-tf", tmp / "first/runtime.tar"});
  ASSERT_TRUE(listing);
  // The whole listing is compared, so an extra entry or another order fails too.
  EXPECT_EQ(listing->out, "app/\napp/apps/\napp/apps/daemon/\napp/apps/daemon/start.mjs\n");
  Result<os::CapturedOutput> version = run(tmp / "first/node", {"--version"});
  ASSERT_TRUE(version);
  // Drops the line end that node prints after its version before searching.
  EXPECT_NE(os::read_file(tmp / "first/node-id.txt")->find(version->out.substr(0, version->out.size() - 1)),
            std::string::npos);
}

}  // namespace
}  // namespace orvane
