// Provisioning against the real tar and cp, in temporary folders.
#include "localhost/provisioning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "os/files.h"
#include "os/spawn.h"
#include "os/storage.h"
#include "support/processes.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace orvane::localhost {
namespace {

struct Identity {
  ino_t inode = 0;
  timespec modified{};
};

Identity identity_of(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim};
}

bool same(const Identity& a, const Identity& b) {
  return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::string read(const std::string& path) {
  Result<std::string> text = os::read_file(path);
  EXPECT_TRUE(text) << path << ": " << (text ? "" : text.error().text());
  return text.value_or("");
}

// A bundle's resource folder with a runtime archive and a stand-in Node, and an empty
// application-data folder.
struct Scene {
  Scene() {
    EXPECT_TRUE(os::create_dir(resources));
    EXPECT_TRUE(os::create_dir(data));
    pack_runtime("v1");
    EXPECT_TRUE(os::write_file(resources + "/runtime-id.txt", "runtime-1"));
    EXPECT_TRUE(os::write_file(resources + "/node", "#!/bin/sh\necho node 1\n", 0644));
    EXPECT_TRUE(os::write_file(resources + "/node-id.txt", "node-1"));
  }

  // Writes runtime.tar holding app/apps/daemon/start.mjs with `content`.
  void pack_runtime(const std::string& content) {
    std::string source = tmp / ("source-" + content);
    EXPECT_TRUE(os::create_dir_all(source + "/app/apps/daemon"));
    EXPECT_TRUE(os::write_file(source + "/app/apps/daemon/start.mjs", content));
    os::SpawnOptions tar{"/usr/bin/tar", {"-cf", resources + "/runtime.tar", "-C", source, "app"}};
    Result<int> status = os::run_and_wait(tar);
    EXPECT_TRUE(status && os::exited_successfully(*status));
  }

  Status provision(const ProvisioningTools& tools = {}) { return provision_runtime(resources, data, tools); }

  std::string entry_script() { return read(data + "/runtime/app/apps/daemon/start.mjs"); }

  testing::TempDir tmp;
  std::string resources = tmp / "Resources";
  std::string data = tmp / "data";
};

class ProvisioningTest : public ::testing::Test, public Scene {};

// Tools that fail whenever they are run, to show that nothing is run.
ProvisioningTools failing_tools() {
  return {"/bin/false", [](const std::string&, const std::string&) { return os::ToolCall{"/bin/false", {}}; }};
}

TEST_F(ProvisioningTest, FirstRunUnpacksRuntimeAndCopiesNodeWithItsIdentities) {
  ASSERT_TRUE(provision());

  EXPECT_EQ(entry_script(), "v1");
  EXPECT_EQ(read(data + "/runtime/build-id"), "runtime-1");
  EXPECT_EQ(read(data + "/bin/node"), "#!/bin/sh\necho node 1\n");
  EXPECT_EQ(os::permissions_of(data + "/bin/node").value_or(0) & 07777, 0755u);
  EXPECT_EQ(read(data + "/bin/node-id"), "node-1");
  EXPECT_FALSE(os::exists(data + "/runtime-staging"));
  EXPECT_FALSE(os::exists(data + "/bin/node.tmp"));
}

// A later start redoes exactly the copies whose shipped identity differs from the recorded
// one, byte for byte, or whose file is gone; the rest stay the same files. When nothing is
// redone, the tools fail if run and the archive is no archive, so any work would show.
TEST(ProvisioningSecondRun, RedoesExactlyWhatChanged) {
  struct Case {
    std::string name;
    std::function<void(Scene&)> before_first_run;
    std::function<void(Scene&)> between_runs;
    bool runtime_again, node_again;
    std::string entry_script;
  };
  const Case cases[] = {
      {"nothing changed", {}, {}, false, false, "v1"},
      {"empty identities on both sides",
       [](Scene& s) {
         ASSERT_TRUE(os::write_file(s.resources + "/runtime-id.txt", ""));
         ASSERT_TRUE(os::write_file(s.resources + "/node-id.txt", ""));
       },
       {},
       false,
       false,
       "v1"},
      {"node identity changed",
       {},
       [](Scene& s) {
         ASSERT_TRUE(os::write_file(s.resources + "/node", "#!/bin/sh\necho node 2\n"));
         ASSERT_TRUE(os::write_file(s.resources + "/node-id.txt", "node-2"));
       },
       false,
       true,
       "v1"},
      {"runtime identity differs by a trailing line end",
       {},
       [](Scene& s) {
         s.pack_runtime("v2");
         ASSERT_TRUE(os::write_file(s.resources + "/runtime-id.txt", "runtime-1\n"));
       },
       true,
       false,
       "v2"},
      {"node copy deleted, identity unchanged",
       {},
       [](Scene& s) { ASSERT_TRUE(os::remove_file(s.data + "/bin/node")); },
       false,
       true,
       "v1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    if (c.before_first_run) c.before_first_run(scene);
    ASSERT_TRUE(scene.provision());
    Identity runtime = identity_of(scene.data + "/runtime");
    Identity node = identity_of(scene.data + "/bin/node");
    if (c.between_runs) c.between_runs(scene);
    const bool redo = c.runtime_again || c.node_again;
    if (!redo) {
      ASSERT_TRUE(os::write_file(scene.resources + "/runtime.tar", "not an archive"));
      ASSERT_TRUE(os::remove_file(scene.resources + "/node"));
    }

    ASSERT_TRUE(scene.provision(redo ? ProvisioningTools{} : failing_tools()));

    EXPECT_EQ(!same(identity_of(scene.data + "/runtime"), runtime), c.runtime_again);
    EXPECT_EQ(!same(identity_of(scene.data + "/bin/node"), node), c.node_again);
    EXPECT_EQ(scene.entry_script(), c.entry_script);
    EXPECT_EQ(read(scene.data + "/runtime/build-id"), read(scene.resources + "/runtime-id.txt"));
    EXPECT_EQ(read(scene.data + "/bin/node-id"), read(scene.resources + "/node-id.txt"));
    if (c.node_again) {
      EXPECT_EQ(read(scene.data + "/bin/node"), read(scene.resources + "/node"));
    }
  }
}

TEST_F(ProvisioningTest, LeftoversAndStaleCopiesAreReplaced) {
  // A staging folder and a temporary copy from an interrupted start, and a runtime folder
  // that never recorded its identity.
  ASSERT_TRUE(os::create_dir_all(data + "/runtime-staging/app"));
  ASSERT_TRUE(os::write_file(data + "/runtime-staging/app/leftover", "x"));
  ASSERT_TRUE(os::create_dir_all(data + "/runtime/app"));
  ASSERT_TRUE(os::write_file(data + "/runtime/app/stale", "x"));
  ASSERT_TRUE(os::create_dir_all(data + "/bin"));
  ASSERT_TRUE(os::write_file(data + "/bin/node.tmp", "partial"));

  ASSERT_TRUE(provision());

  EXPECT_EQ(entry_script(), "v1");
  EXPECT_FALSE(os::exists(data + "/runtime/app/stale"));
  EXPECT_FALSE(os::exists(data + "/runtime/app/leftover"));
  EXPECT_FALSE(os::exists(data + "/runtime-staging"));
  EXPECT_FALSE(os::exists(data + "/bin/node.tmp"));
}

TEST_F(ProvisioningTest, FailuresGiveTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> arrange;
    ProvisioningTools tools;
    std::string expected;
  };
  const std::string missing = "No such file or directory (os error 2)";
  const std::vector<Case> cases = {
      {"archive without runtime-id.txt",
       [](Scene& t) { ASSERT_TRUE(os::remove_file(t.resources + "/runtime-id.txt")); },
       {},
       missing},
      {"runtime-id.txt not UTF-8",
       [](Scene& t) { ASSERT_TRUE(os::write_file(t.resources + "/runtime-id.txt", "id\xff")); },
       {},
       "stream did not contain valid UTF-8"},
      {"node-id.txt not UTF-8",
       [](Scene& t) { ASSERT_TRUE(os::write_file(t.resources + "/node-id.txt", "\xc3")); },
       {},
       "stream did not contain valid UTF-8"},
      {"tar cannot read the archive",
       [](Scene& t) { ASSERT_TRUE(os::write_file(t.resources + "/runtime.tar", "not an archive")); },
       {},
       std::string(kUnpackFailed) + " This does not look like a tar archive."},
      {"tar cannot be started", [](Scene&) {}, {"/nonexistent/tar", os::running_platform().copy_file}, missing},
      {"cp fails",
       [](Scene& t) { ASSERT_TRUE(os::remove_file(t.resources + "/node")); },
       {},
       std::string(kCopyFailed) + " No such file or directory."},
      {"the tool says nothing", [](Scene&) {}, failing_tools(), kUnpackFailed},
      {"cp cannot be started",
       [](Scene&) {},
       {os::running_platform().tar,
        [](const std::string& from, const std::string& to) { return os::ToolCall{"/nonexistent/cp", {from, to}}; }},
       missing},
      {"no application-data folder", [](Scene& t) { ASSERT_TRUE(os::remove_all(t.data)); }, {}, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene fresh;
    c.arrange(fresh);
    Status outcome = fresh.provision(c.tools);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), c.expected);
  }
}

// A failed unpack takes its partial copy with it at once: in a full data folder it would
// otherwise keep the disk full for as long as the app runs.
TEST_F(ProvisioningTest, FailedUnpackRemovesItsPartialCopyAtOnceAndTheNextAttemptSucceeds) {
  ASSERT_TRUE(os::write_file(resources + "/runtime.tar", "not an archive"));
  ASSERT_FALSE(provision());
  EXPECT_FALSE(os::exists(data + "/runtime-staging"));
  EXPECT_FALSE(os::exists(data + "/runtime"));

  pack_runtime("v1");
  ASSERT_TRUE(provision());
  EXPECT_EQ(entry_script(), "v1");
}

}  // namespace
}  // namespace orvane::localhost

namespace orvane::localhost {
namespace {

void plant_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// Provisioning owns these names; an entry of another kind in one of them (a dangling link
// above all) is cleared instead of failing this start and every later one, and nothing is
// ever written through a link.
TEST(ProvisioningForeignEntries, AreClearedAndNeverFollowed) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> plant;
  };
  const std::vector<Case> cases = {
      {"runtime-staging is a dangling link", [](Scene& s) { plant_link(s.tmp / "none", s.data + "/runtime-staging"); }},
      {"runtime-staging is a file", [](Scene& s) { ASSERT_TRUE(os::write_file(s.data + "/runtime-staging", "x")); }},
      {"runtime is a dangling link", [](Scene& s) { plant_link(s.tmp / "none", s.data + "/runtime"); }},
      {"runtime is a link to a folder that records the shipped identity",
       [](Scene& s) {
         ASSERT_TRUE(os::create_dir_all(s.tmp / "elsewhere"));
         ASSERT_TRUE(os::write_file(s.tmp / "elsewhere/build-id", "runtime-1"));
         plant_link(s.tmp / "elsewhere", s.data + "/runtime");
       }},
      {"bin is a dangling link", [](Scene& s) { plant_link(s.tmp / "none", s.data + "/bin"); }},
      {"bin is a file", [](Scene& s) { ASSERT_TRUE(os::write_file(s.data + "/bin", "x")); }},
      {"node-id is a link to the shipped identity",
       [](Scene& s) {
         ASSERT_TRUE(s.provision());
         ASSERT_TRUE(os::remove_file(s.data + "/bin/node-id"));
         plant_link(s.resources + "/node-id.txt", s.data + "/bin/node-id");
       }},
      {"node is a link to another program",
       [](Scene& s) {
         ASSERT_TRUE(s.provision());
         ASSERT_TRUE(os::remove_file(s.data + "/bin/node"));
         plant_link("/bin/true", s.data + "/bin/node");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.plant(scene);

    Status outcome = scene.provision();

    ASSERT_TRUE(outcome) << outcome.error().text();
    const std::string& data = scene.data;
    EXPECT_EQ(os::entry_kind(data + "/runtime").value(), os::EntryKind::directory);
    EXPECT_EQ(os::entry_kind(data + "/runtime/build-id").value(), os::EntryKind::regular);
    EXPECT_EQ(scene.entry_script(), "v1");
    EXPECT_EQ(os::entry_kind(data + "/bin").value(), os::EntryKind::directory);
    EXPECT_EQ(os::entry_kind(data + "/bin/node").value(), os::EntryKind::regular);
    EXPECT_EQ(os::entry_kind(data + "/bin/node-id").value(), os::EntryKind::regular);
    EXPECT_EQ(read(data + "/bin/node"), read(scene.resources + "/node"));
    EXPECT_EQ(os::entry_kind(data + "/runtime-staging").value(), os::EntryKind::none);
  }
}

// The tar or cp of a killed application may still write its leftover; the next start works
// under names of its own and succeeds, and the leftover goes once nothing writes it.
TEST(ProvisioningAfterAKill, ToolsStillWritingLeftoversDoNotStopTheNextStart) {
  Scene scene;
  ASSERT_TRUE(os::create_dir_all(scene.data + "/runtime-staging/unpack-0/app"));
  ASSERT_TRUE(os::create_dir_all(scene.data + "/bin"));
  // Stand-ins for the killed start's tools: they keep creating files where those wrote.
  testing::RunningProcess unpacking("/bin/sh",
                                    {"-c", "cd \"$0\" && i=0; while :; do i=$((i+1)); : > f$i || exit 0; done",
                                     scene.data + "/runtime-staging/unpack-0/app"},
                                    {});
  testing::RunningProcess copying(
      "/bin/sh", {"-c", "while :; do echo x >> \"$0\" || exit 0; done", scene.data + "/bin/node.tmp"}, {});
  ASSERT_TRUE(testing::wait_until(
      [&] {
        return os::exists(scene.data + "/bin/node.tmp") && os::exists(scene.data + "/runtime-staging/unpack-0/app/f2");
      },
      std::chrono::seconds(20)));

  Status outcome = scene.provision();

  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(scene.entry_script(), "v1");
  EXPECT_EQ(read(scene.data + "/runtime/build-id"), "runtime-1");
  EXPECT_EQ(read(scene.data + "/bin/node"), read(scene.resources + "/node"));
  EXPECT_EQ(read(scene.data + "/bin/node-id"), "node-1");
}

// Once a copy is to be replaced, its recorded identity no longer vouches for what is there:
// a start that fails midway leaves no identity that an older bundle would take as its own.
TEST(ProvisioningInvalidation, TheNodeIdentityGoesBeforeTheCopyIsReplaced) {
  Scene scene;
  ASSERT_TRUE(scene.provision());
  ASSERT_TRUE(os::write_file(scene.resources + "/node-id.txt", "node-2"));
  ASSERT_TRUE(os::remove_file(scene.resources + "/node"));

  Status outcome = scene.provision();

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), std::string(kCopyFailed) + " No such file or directory.");
  EXPECT_EQ(os::entry_kind(scene.data + "/bin/node-id").value(), os::EntryKind::none);
}

// The old runtime leaves its name in one rename and is deleted from the staging folder, so
// nothing of it remains once the new one is in place.
TEST(ProvisioningReplacement, TheOldRuntimeIsGoneAndNothingIsLeftInStaging) {
  Scene scene;
  ASSERT_TRUE(scene.provision());
  ASSERT_TRUE(os::write_file(scene.data + "/runtime/app/old-only", "x"));
  scene.pack_runtime("v2");
  ASSERT_TRUE(os::write_file(scene.resources + "/runtime-id.txt", "runtime-2"));

  ASSERT_TRUE(scene.provision());

  EXPECT_EQ(scene.entry_script(), "v2");
  EXPECT_EQ(read(scene.data + "/runtime/build-id"), "runtime-2");
  EXPECT_FALSE(os::exists(scene.data + "/runtime/app/old-only"));
  EXPECT_EQ(os::entry_kind(scene.data + "/runtime-staging").value(), os::EntryKind::none);
}

}  // namespace
}  // namespace orvane::localhost

namespace orvane::localhost {
namespace {

// A data folder on a full disk (a 1 MiB tmpfs): the status line gets the system's reason,
// and the partial copy is gone at once instead of filling the disk while the app runs.
TEST(ProvisioningFullDisk, ShowsTheSystemsReasonAndRemovesThePartialCopyAtOnce) {
  struct Case {
    const char* name;
    const char* too_large;  // the resource that does not fit
    std::string expected;
  };
  const Case cases[] = {
      {"the runtime", "runtime", std::string(kUnpackFailed) + " No space left on device (os error 28)."},
      {"the Node copy", "node", std::string(kCopyFailed) + " No space left on device (os error 28)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SmallFileSystem disk(1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    Scene scene;
    scene.data = disk / "data";
    ASSERT_TRUE(os::create_dir(scene.data));
    std::string large(2 * 1024 * 1024, 'x');
    if (std::string(c.too_large) == "runtime") {
      ASSERT_TRUE(os::write_file(scene.tmp / "source-v1/app/large", large));
      scene.pack_runtime("v1");
    } else {
      ASSERT_TRUE(os::write_file(scene.resources + "/node", large));
    }
    std::string before = disk.snapshot();

    Status outcome = scene.provision();

    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), c.expected);
    EXPECT_EQ(os::free_space(disk.path()).value_or(0) > 900 * 1024, true) << "the disk is not left full";
    if (std::string(c.too_large) == "runtime") {
      EXPECT_EQ(disk.snapshot(), before);
    } else {
      EXPECT_EQ(os::list_dir(scene.data + "/bin").value_or(std::vector<std::string>{"<none>"}),
                std::vector<std::string>{})
          << "neither the copy nor its identity";
    }
  }
}

}  // namespace
}  // namespace orvane::localhost
