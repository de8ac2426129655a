// The order of flushes and renames of an installation and of provisioning, as the system
// sees it: the test binary runs each one again under strace, which records every flush and
// rename with the path it was made on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "localhost/provisioning.h"
#include "os/executable.h"
#include "os/files.h"
#include "os/spawn.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/install.h"

namespace orvane {
namespace {

constexpr const char* kDataVariable = "ORVANE_TEST_FLUSH_DATA";
constexpr const char* kOtherVariable = "ORVANE_TEST_FLUSH_OTHER";

// One flush or rename as strace shows it with "-y": each descriptor followed by its path.
struct Call {
  std::string name;  // "fsync", "syncfs", "rename" or "exchange"
  std::string path;  // the flushed path, or a rename's destination
  std::string from;  // a rename's source
};

std::vector<Call> read_trace(const std::string& trace) {
  static const std::regex flush(R"re(^(?:\d+ +)?(fsync|fdatasync|syncfs)\(\d+<([^>]*)>\) = 0)re");
  static const std::regex rename(
      R"re(^(?:\d+ +)?(rename|renameat|renameat2)\((?:AT_FDCWD(?:<[^>]*>)?, )?"([^"]*)", (?:AT_FDCWD(?:<[^>]*>)?, )?"([^"]*)"(, RENAME_EXCHANGE)?.*\) = 0)re");
  std::vector<Call> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, flush)) {
      calls.push_back({match[1] == "syncfs" ? "syncfs" : "fsync", match[2], ""});
    } else if (std::regex_search(line, match, rename)) {
      calls.push_back({match[4].matched ? "exchange" : "rename", match[3], match[2]});
    }
  }
  return calls;
}

// Runs the disabled test `name` of this binary under strace and gives its flushes and renames.
std::vector<Call> traced_run(const std::string& name, const std::string& data, const std::string& other) {
  testing::TempDir trace_folder;
  std::string trace = trace_folder / "trace";
  std::string self = os::current_executable_path().value();
  auto run = os::run_and_capture(
      {.program = "/usr/bin/strace",
       .args = {"-f", "-qq", "-y", "-s", "4096", "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2", "-o",
                trace, self, "--gtest_filter=FlushOrder.DISABLED_" + name, "--gtest_also_run_disabled_tests"},
       // The leak checker of a sanitizer build cannot run under a tracer; leaks are its
       // business in the untraced runs.
       .env_overrides = {{kDataVariable, data}, {kOtherVariable, other}, {"ASAN_OPTIONS", "detect_leaks=0"}}});
  EXPECT_TRUE(run && os::exited_successfully(run->status)) << (run ? run->out + run->err : run.error().text());
  return read_trace(os::read_file(trace).value_or(""));
}

// The index of the first call at or after `from` that `matches`; fails the test when none.
size_t find_call(const std::vector<Call>& calls, size_t from, const std::string& what,
                 const std::function<bool(const Call&)>& matches) {
  for (size_t i = from; i < calls.size(); ++i) {
    if (matches(calls[i])) return i;
  }
  ADD_FAILURE() << "no " << what << " after call " << from;
  return calls.size();
}

std::function<bool(const Call&)> call(const std::string& name, const std::string& path) {
  return [=](const Call& c) { return c.name == name && c.path == path; };
}

std::function<bool(const Call&)> call_from(const std::string& name, const std::string& from_prefix,
                                           const std::string& path) {
  return [=](const Call& c) { return c.name == name && c.from.starts_with(from_prefix) && c.path == path; };
}

std::function<bool(const Call&)> call_prefix(const std::string& name, const std::string& path_prefix) {
  return [=](const Call& c) { return c.name == name && c.path.starts_with(path_prefix); };
}

// Checks that each step happens, in this order, each after the one before.
void expect_in_order(const std::vector<Call>& calls,
                     const std::vector<std::pair<std::string, std::function<bool(const Call&)>>>& steps) {
  size_t at = 0;
  for (const auto& [what, matches] : steps) {
    SCOPED_TRACE(what);
    at = find_call(calls, at, what, matches);
    if (at == calls.size()) return;
    ++at;
  }
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(FlushOrder, DISABLED_InstallsAnUpdate) {
  std::string data = env(kDataVariable), bundle = env(kOtherVariable);
  updater::UpdaterConfig config = testing::test_updater_config("http://127.0.0.1:9/unused.json", bundle);
  auto installed = updater::install_update(data, data + "/update-staging/check-0/Orvane.app.tar.gz", "0.2.5", config);
  ASSERT_TRUE(installed) << installed.error().text();
}

TEST(FlushOrder, DISABLED_Provisions) {
  auto provisioned = localhost::provision_runtime(env(kOtherVariable), env(kDataVariable));
  ASSERT_TRUE(provisioned) << provisioned.error().text();
}

// The new bundle's data is on the disk before it takes the running bundle's place, the
// folder that names it afterwards; "update-ready.json" is written whole through a flushed
// temporary file and a rename, then its folder is flushed.
TEST(FlushOrder, AnInstallationFlushesTheBundleBeforeTheExchangeAndItsFolderAfter) {
  testing::TempDir data, apps, release;
  std::string running = apps / "Orvane.app";
  std::string check = data / "update-staging/check-0";
  ASSERT_TRUE(os::create_dir_all(check));
  testing::make_bundle(running, "app.orvane.desktop", "0.2.4", "old");
  testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  testing::pack(release.path(), "Orvane.app", check + "/Orvane.app.tar.gz");

  std::vector<Call> calls = traced_run("InstallsAnUpdate", data.path(), running);

  std::string incoming = check + "/unpacked/Orvane.app";
  expect_in_order(calls,
                  {
                      {"the new bundle's file system flushed", call("syncfs", incoming)},
                      {"the bundles exchanged", call_from("exchange", incoming, running)},
                      {"the bundle's folder flushed", call("fsync", apps.path())},
                      {"the marker's temporary file flushed", call_prefix("fsync", data / "update-ready.json.tmp-")},
                      {"the marker renamed into place",
                       call_from("rename", data / "update-ready.json.tmp-", data / "update-ready.json")},
                      {"the data folder flushed", call("fsync", data.path())},
                  });
  EXPECT_EQ(os::read_file(running + "/Contents/MacOS/orvane").value_or(""), "new");
}

// Provisioning likewise: the unpacked runtime, its identity inside it, is on the disk before
// the rename makes it the runtime; the Node copy before its rename, and its identity after.
TEST(FlushOrder, ProvisioningFlushesEachCopyBeforeAnIdentityVouchesForIt) {
  testing::TempDir tmp;
  std::string resources = tmp / "Resources", data = tmp / "data", source = tmp / "source";
  ASSERT_TRUE(os::create_dir_all(source + "/app/apps/daemon"));
  ASSERT_TRUE(os::write_file(source + "/app/apps/daemon/start.mjs", "v1"));
  ASSERT_TRUE(os::create_dir(resources));
  ASSERT_TRUE(os::create_dir(data));
  auto packed = os::run_and_wait({"/usr/bin/tar", {"-cf", resources + "/runtime.tar", "-C", source, "app"}});
  ASSERT_TRUE(packed && os::exited_successfully(*packed));
  ASSERT_TRUE(os::write_file(resources + "/runtime-id.txt", "runtime-1"));
  ASSERT_TRUE(os::write_file(resources + "/node", "#!/bin/sh\n", 0755));
  ASSERT_TRUE(os::write_file(resources + "/node-id.txt", "node-1"));

  std::vector<Call> calls = traced_run("Provisions", data, resources);

  std::string unpack = data + "/runtime-staging/unpack-";
  expect_in_order(
      calls,
      {
          {"the unpacked runtime flushed", call_prefix("syncfs", unpack)},
          {"the runtime renamed into place", call_from("rename", unpack, data + "/runtime")},
          {"the data folder flushed", call("fsync", data)},
          {"the Node copy flushed", call_prefix("fsync", data + "/bin/node.tmp-")},
          {"the Node copy renamed into place", call_from("rename", data + "/bin/node.tmp-", data + "/bin/node")},
          {"the executable folder flushed", call("fsync", data + "/bin")},
          {"the identity's temporary file flushed", call_prefix("fsync", data + "/bin/node-id.tmp-")},
          {"the identity renamed into place", call_from("rename", data + "/bin/node-id.tmp-", data + "/bin/node-id")},
          {"the executable folder flushed again", call("fsync", data + "/bin")},
      });
}

}  // namespace
}  // namespace orvane
