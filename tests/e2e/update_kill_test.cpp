// The app killed at every step of an update of the real bundle: download, verification,
// unpacking, the swap and the clean-up. After each kill the next start finds a whole bundle,
// the old one or the new one, and leaves no staging behind; the check after it behaves as
// it would have without the kill.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "base/base64.h"
#include "os/error.h"
#include "os/executable.h"
#include "os/files.h"
#include "os/signals.h"
#include "os/spawn.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/bundle_info.h"
#include "updater/feed_check.h"
#include "updater/staging.h"
#include "updater/update_trial.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

// Read by this test binary only, when it runs as the application to be killed.
constexpr const char* kChildStep = "ORVANE_TEST_KILL_AT_STEP";
constexpr const char* kChildData = "ORVANE_TEST_KILL_DATA";
constexpr const char* kChildBundle = "ORVANE_TEST_KILL_BUNDLE";
constexpr const char* kChildFeed = "ORVANE_TEST_KILL_FEED";
constexpr const char* kChildExchangeRefused = "ORVANE_TEST_KILL_EXCHANGE_REFUSED";

const std::string kOld = ORVANE_E2E_BUNDLE;
const std::string kNew = ORVANE_E2E_NEXT_BUNDLE;

// Stands in for a file system that cannot exchange two entries (as NFS or exFAT refuse).
Status exchange_refused(const std::string&, const std::string&) { return os::system_failure(EINVAL); }

// Runs only as the child of the test below: one update check of the bundle, which kills
// its own process the moment the chosen step completes (or waits to be killed from outside).
TEST(KilledUpdate, DISABLED_ChecksUntilKilled) {
  UpdaterConfig config = testing::test_updater_config(std::getenv(kChildFeed), std::getenv(kChildBundle));
  if (std::getenv(kChildExchangeRefused)) config.exchange_paths = exchange_refused;
  int kill_at = std::atoi(std::getenv(kChildStep));
  config.step_completed = [kill_at](UpdateStep step) {
    if (static_cast<int>(step) == kill_at) ::raise(SIGKILL);
  };
  (void)check_for_update(std::getenv(kChildData), config, [](const std::string&) {});
  ADD_FAILURE() << "the check ended without being killed";
}

// Every file of a bundle by its path inside it, with its size; links by their target.
std::map<std::string, std::string> tree_of(const std::string& bundle) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle, error)) {
    std::string path = std::filesystem::relative(entry.path(), bundle).string();
    if (entry.is_symlink()) {
      tree[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      tree[path] = std::to_string(entry.file_size());
    } else {
      tree[path] = "folder";
    }
  }
  return tree;
}

// Which of the two releases is whole at `bundle`: every entry there with its size, and the
// executable byte for byte; nothing when the path holds neither.
std::optional<std::string> whole_release_at(const std::string& bundle) {
  auto tree = tree_of(bundle);
  auto executable = os::read_file(bundle + "/Contents/MacOS/orvane");
  for (const std::string& release : {kOld, kNew}) {
    if (tree == tree_of(release) && executable &&
        *executable == os::read_file(release + "/Contents/MacOS/orvane").value_or("")) {
      return read_bundle_info(release).value().version;
    }
  }
  return std::nullopt;
}

struct KillPoint {
  std::string name;
  // The step after which the check kills itself; nothing when the test kills it from
  // outside once `outside` holds.
  std::optional<UpdateStep> step;
  bool exchange_refused = false;
  // What runs from the bundle's path after the next start; empty when either may.
  std::string expected;
  std::function<bool(const std::string& staging)> outside;
};

// The first file or folder at `relative` inside any check folder of the staging folder.
bool in_a_check_folder(const std::string& staging, const std::string& relative) {
  for (const auto& check : os::list_dir(staging).value_or(std::vector<std::string>{})) {
    if (os::entry_exists(staging + "/" + check + "/" + relative)) return true;
  }
  return false;
}

// Runs the app to each point and kills it there, then starts anew and checks again.
void kill_at_each(bool exchange_refused) {
  testing::TempDir www;
  testing::FileServer server(www.path());
  auto archive = os::read_file(std::string(ORVANE_E2E_RELEASE) + "/Orvane.app.tar.gz");
  auto signature = os::read_file(std::string(ORVANE_E2E_RELEASE) + "/Orvane.app.tar.gz.minisig");
  ASSERT_TRUE(archive && signature) << "the build makes the release";
  ASSERT_TRUE(os::write_file(www / "Orvane.app.tar.gz", *archive));
  ASSERT_TRUE(os::write_file(www / "latest.json",
                             testing::feed_json("0.2.5", server.url("Orvane.app.tar.gz"), base64::encode(*signature))));
  const std::string old_version = read_bundle_info(kOld).value().version;
  const std::string new_version = read_bundle_info(kNew).value().version;

  const KillPoint points[] = {
      {"download: staging folder created", UpdateStep::staging_created, false, old_version, {}},
      // The next check resumes this download.
      {"download: curl writing the archive", std::nullopt, false, "",
       [](const std::string& staging) {
         std::error_code error;
         auto size =
             std::filesystem::file_size(os::parent_path(staging) + "/update-download/Orvane.app.tar.gz.part", error);
         return !error && size > 0;
       }},
      {"download: archive complete", UpdateStep::downloaded, false, old_version, {}},
      {"verify: signature holds", UpdateStep::verified, false, old_version, {}},
      {"unpack: folder created", UpdateStep::unpack_folder_created, false, old_version, {}},
      {"unpack: tar writing the bundle", std::nullopt, false, "",
       [](const std::string& staging) { return in_a_check_folder(staging, "unpacked/Orvane.app/Contents"); }},
      {"unpack: bundle unpacked", UpdateStep::unpacked, false, old_version, {}},
      {"swap: new bundle checked", UpdateStep::bundle_checked, false, old_version, {}},
      {"swap: trial opened", UpdateStep::trial_opened, false, old_version, {}},
      {"swap: exchanged", UpdateStep::swapped, false, new_version, {}},
      {"swap: previous bundle kept", UpdateStep::previous_kept, false, new_version, {}},
      {"clean-up: quarantine step done", UpdateStep::quarantine_cleared, false, new_version, {}},
      {"clean-up: staging removed", UpdateStep::staging_removed, false, new_version, {}},
      {"clean-up: update-ready.json written", UpdateStep::ready_written, false, new_version, {}},
      {"two renames: target recorded", UpdateStep::swap_recorded, true, old_version, {}},
      {"two renames: old bundle moved aside", UpdateStep::moved_aside, true, new_version, {}},
      {"two renames: new bundle in place", UpdateStep::moved_into_place, true, new_version, {}},
      {"two renames: previous bundle kept", UpdateStep::previous_kept, true, new_version, {}},
      {"two renames: clean-up done", UpdateStep::staging_removed, true, new_version, {}},
  };
  for (const KillPoint& point : points) {
    if (point.exchange_refused != exchange_refused) continue;
    SCOPED_TRACE(point.name);
    testing::TempDir tmp;
    const std::string data = tmp / "data", bundle = tmp / "apps/Orvane.app", staging = data + "/update-staging";
    ASSERT_TRUE(os::create_dir_all(tmp / "apps"));
    ASSERT_TRUE(os::create_dir_all(data));
    // Hard links share the built files without copying them; nothing writes into a bundle.
    if (!testing::run_tool("/bin/cp", {"-al", kOld, bundle}).succeeded()) {
      ASSERT_TRUE(testing::run_tool("/bin/cp", {"-a", kOld, bundle}).succeeded());
    }

    os::SpawnOptions app{os::current_executable_path().value(),
                         {"--gtest_filter=KilledUpdate.DISABLED_ChecksUntilKilled", "--gtest_also_run_disabled_tests"}};
    app.env_overrides = {{kChildStep, std::to_string(point.step ? static_cast<int>(*point.step) : -1)},
                         {kChildData, data},
                         {kChildBundle, bundle},
                         {kChildFeed, server.url("latest.json")}};
    if (point.exchange_refused) app.env_overrides.emplace_back(kChildExchangeRefused, "1");
    app.out = os::Stdio::null();
    app.new_process_group = true;
    auto child = os::spawn(app);
    ASSERT_TRUE(child) << child.error().text();
    if (point.outside) {
      bool reached = testing::wait_until([&] { return point.outside(staging); }, 120s);
      (void)os::signal_process_group(child->pid, SIGKILL);
      ASSERT_TRUE(reached);
    }
    auto status = os::wait_for(child->pid);
    // Whatever tool the check was running goes with it.
    (void)os::signal_process_group(child->pid, SIGKILL);
    ASSERT_TRUE(status);
    ASSERT_EQ(os::describe_wait_status(*status), "signal: 9 (SIGKILL)");

    // The next start.
    recover_update_staging(data);
    std::optional<std::string> running = whole_release_at(bundle);
    ASSERT_TRUE(running) << "no whole bundle at " << bundle;
    if (!point.expected.empty()) {
      EXPECT_EQ(*running, point.expected);
    }
    settle_update_trial(data, *running);
    EXPECT_FALSE(os::entry_exists(staging));
    // The new version starts on trial with the old one kept; the old one keeps nothing.
    if (*running == new_version) {
      EXPECT_EQ(whole_release_at(data + "/previous-bundle"), old_version);
    } else {
      EXPECT_FALSE(os::entry_exists(data + "/previous-bundle"));
      EXPECT_FALSE(os::entry_exists(data + "/update-trial.json"));
    }

    // The next check: the new release is installed, or found current.
    UpdaterConfig config = testing::test_updater_config(server.url("latest.json"), bundle);
    config.running_version = *running;
    CheckOutcome outcome = check_for_update(data, config, [](const std::string&) {});
    EXPECT_EQ(check_outcome_text(outcome, *running),
              *running == new_version ? "Orvane " + new_version + " is up to date" : "Restart to update to 0.2.5")
        << os::read_file(data + "/updates.log").value_or("");
    EXPECT_EQ(whole_release_at(bundle), new_version);
    EXPECT_FALSE(os::entry_exists(staging));
    EXPECT_FALSE(os::entry_exists(data + "/updates.log"));
  }
}

// Each half on its own stays within a test's time limit on a busy machine.
TEST(KilledUpdate, EveryStepOfAnExchangeLeavesAWholeBundleAndTheNextCheckWorks) { kill_at_each(false); }

TEST(KilledUpdate, EveryStepOfTwoRenamesLeavesAWholeBundleAndTheNextCheckWorks) { kill_at_each(true); }

}  // namespace
}  // namespace orvane::updater
