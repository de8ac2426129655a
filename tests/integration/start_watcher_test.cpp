// The watcher of an updated bundle's first start, with real processes: stand-in bundles
// whose executables are shell scripts that exit, crash, stay up or prove themselves, and
// a shorter proving time passed in.
#include "updater/start_watcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>

#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/spawn.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/bundle_info.h"
#include "updater/update_trial.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;
using testing::ended_pid;

// Crashes give the same status text whatever the machine's core limit.
void no_core_files() {
  // Limits pass to child processes, so setting this once in the test process reaches the scripts
  // the watcher starts. Without it, a crash could also carry the core-dump mark in its wait
  // status.
  struct rlimit none = {0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
}

std::string version_at(const std::string& bundle) {
  auto info = read_bundle_info(bundle);
  return info ? info->version : "<none>";
}

// An update from 0.2.4 to 0.2.5 installed and waiting for its first start: the new bundle
// at its path, the old one kept, the trial open.
class StartWatcher : public ::testing::Test {
 protected:
  // The old bundle's script writes its own path to a temporary name and then moves it into place,
  // so a test that sees `old-started` can read it whole.
  void install(const std::string& new_executable) {
    testing::make_bundle(bundle_, "app.orvane.desktop", "0.2.5", new_executable);
    // The old version says that it was started again, and by which path.
    testing::make_bundle(data_.previous_bundle(), "app.orvane.desktop", "0.2.4",
                         "#!/bin/sh\nprintf '%s' \"$0\" > \"" + apps_ / "old-started.tmp" + "\"\nmv \"" +
                             apps_ / "old-started.tmp" + "\" \"" + apps_ / "old-started" + "\"\n");
    // The new version comes first, then the one to go back to, then the path where both take their
    // turn.
    ASSERT_TRUE(write_update_trial(data_dir_.path(), {"0.2.5", "0.2.4", bundle_, std::nullopt}));
  }

  // Each test passes only the proving time; polling every 20 ms is fine-grained next to the
  // shortest one used, 1.5 s.
  StartWatch watch(std::chrono::milliseconds proving_time) {
    return {.data_dir = data_dir_.path(),
            .bundle = bundle_,
            .old_pid = ended_pid(),
            .proving_time = proving_time,
            .poll_interval = 20ms};
  }

  // A missing log reads as empty, so tests that need it to be absent ask `entry_exists` instead.
  std::string log() { return os::read_file(data_.updates_log()).value_or(""); }

  // `data_` and `bundle_` are built from these folders, so the folders must stay declared first.
  testing::TempDir data_dir_, apps_;
  manifest::DataFolder data_{data_dir_.path()};
  std::string bundle_ = apps_ / "Orvane.app";
};

// Each case runs install, watch and rollback in the same fixture, so whatever the previous case
// left is removed first.
TEST_F(StartWatcher, AVersionThatEndsBeforeItsProofIsRolledBackOnceAndNotTriedAgain) {
  no_core_files();
  struct Case {
    std::string name;
    std::string executable;
    std::string status;
  };
  // The first 4096 bytes of `/bin/true` keep its header, so the system begins to run it and the
  // process then dies by a signal rather than failing to start.
  const Case cases[] = {
      {"exits at once", "#!/bin/sh\nexit 1\n", "exit status: 1"},
      {"crashes after a moment", "#!/bin/sh\nsleep 0.5\nkill -SEGV $$\n", "signal: 11 (SIGSEGV)"},
      {"truncated program", os::read_file("/bin/true").value().substr(0, 4096), "signal: 11 (SIGSEGV)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::remove_all(bundle_);
    (void)os::remove_file(apps_ / "old-started");
    (void)os::remove_file(data_.updates_log());
    install(c.executable);

    // All the programs end well within 20 s, so their end decides the outcome and not the proving
    // time. A rollback also returns 0.
    EXPECT_EQ(watch_update_start(watch(20s)), 0);

    EXPECT_EQ(version_at(bundle_), "0.2.4");
    EXPECT_EQ(log(), "update to 0.2.5 did not start (" + c.status + "); back on 0.2.4\n");
    EXPECT_EQ(failed_release(data_dir_.path()), "0.2.5");
    EXPECT_FALSE(os::entry_exists(data_.update_trial()));
    EXPECT_FALSE(os::entry_exists(data_.previous_bundle()));
    // The old version is started but not waited for, so its file may appear only after the watcher
    // has returned.
    ASSERT_TRUE(testing::wait_until([&] { return os::exists(apps_ / "old-started"); }, 10s));
    // The script reports its `$0`: it ran from the normal bundle path, not from the place where
    // the old bundle was kept.
    EXPECT_EQ(os::read_file(apps_ / "old-started").value(), bundle_ + "/Contents/MacOS/orvane");
  }
}

TEST_F(StartWatcher, AVersionThatProvesItselfKeepsItsPlaceEvenIfItEndsLater) {
  struct Case {
    std::string name;
    std::string executable;
    std::chrono::milliseconds proving_time;
  };
  const std::string trial = data_.update_trial();
  // The first script removes the trial before exiting with 3, so its exit no longer counts as a
  // failed start. The second keeps its pid through `exec`, so the pid file names the sleeping
  // process, which lasts 30 s against a proving time of 1.5 s.
  const Case cases[] = {
      // The app closes the trial itself once its window reached a healthy host.
      {"proves itself, then exits 3", "#!/bin/sh\nrm \"" + trial + "\"\nexit 3\n", 20s},
      {"stays up for the proving time", "#!/bin/sh\necho $$ > \"" + apps_ / "pid" + "\"\nexec sleep 30\n", 1500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)os::remove_all(bundle_);
    install(c.executable);
    auto started = std::chrono::steady_clock::now();

    EXPECT_EQ(watch_update_start(watch(c.proving_time)), 0);

    // Below the first case's 20 s, so the watcher must have returned without sitting out the whole
    // proving time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(version_at(bundle_), "0.2.5");
    EXPECT_FALSE(os::entry_exists(trial));
    EXPECT_FALSE(os::entry_exists(data_.updates_log()));
    EXPECT_FALSE(failed_release(data_dir_.path()));
    EXPECT_FALSE(os::exists(apps_ / "old-started"));
    // Only the second case writes this file. Its process outlives the watch and has to be ended
    // here.
    if (auto pid = os::read_file(apps_ / "pid")) {
      ::kill(std::stoi(*pid), SIGKILL);
      (void)os::wait_for(std::stoi(*pid));
      (void)os::remove_file(apps_ / "pid");
    }
  }
}

TEST_F(StartWatcher, WithoutAnOpenTrialItOnlyRelaunches) {
  // No `install()` here, hence no trial and no kept bundle. The script exits with 1, which under
  // an open trial would mean a rollback.
  testing::make_bundle(bundle_, "app.orvane.desktop", "0.2.5",
                       "#!/bin/sh\n: > \"" + apps_ / "new-started" + "\"\nexit 1\n");
  EXPECT_EQ(watch_update_start(watch(20s)), 0);
  ASSERT_TRUE(testing::wait_until([&] { return os::exists(apps_ / "new-started"); }, 10s));
  EXPECT_EQ(version_at(bundle_), "0.2.5");
  EXPECT_FALSE(os::entry_exists(data_.updates_log()));
}

TEST(StartWatcherArguments, OnlyTheWatchersOwnCommandLineIsAWatch) {
  auto call = start_watcher_call("/proc/self/exe", "/data", "/apps/Orvane.app", 42);
  std::vector<const char*> argv = {"orvane"};
  // These pointers refer to the strings in `call.args`, which must stay unchanged while `argv` is
  // in use.
  for (const std::string& arg : call.args) argv.push_back(arg.c_str());
  auto watch = start_watch_from_arguments(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->data_dir, "/data");
  EXPECT_EQ(watch->bundle, "/apps/Orvane.app");
  EXPECT_EQ(watch->old_pid, 42);
  // The call was built without a proving time, so this is the default.
  EXPECT_EQ(watch->proving_time, 20s);

  // In turn: no arguments, no pid, a pid with trailing text, a negative pid, and another word in
  // place of the option.
  const std::vector<std::vector<const char*>> others = {
      {"orvane"},
      {"orvane", "--watch-update-start", "/data", "/apps/Orvane.app"},
      {"orvane", "--watch-update-start", "/data", "/apps/Orvane.app", "42x"},
      {"orvane", "--watch-update-start", "/data", "/apps/Orvane.app", "-1"},
      {"orvane", "file.txt", "/data", "/apps/Orvane.app", "42"},
  };
  for (const auto& other : others) {
    EXPECT_FALSE(start_watch_from_arguments(static_cast<int>(other.size()), other.data()));
  }
}

}  // namespace
}  // namespace orvane::updater
