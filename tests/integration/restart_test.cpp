#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "os/files.h"
#include "os/platform.h"
#include "os/spawn.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "updater/restart.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;

// The pid of a process that has already ended, so the relaunch script does not wait for
// this test process to go away first.
int ended_pid() {
  auto child = os::spawn({.program = "/bin/true"});
  EXPECT_TRUE(child);
  (void)os::wait_for(child->pid);
  return child->pid;
}

struct Recorder {
  int stops = 0;
  int exits = 0;
};

RestartActions recording_actions(Recorder& recorder, std::string executable) {
  return {
      .stop_local_host = [&recorder] { ++recorder.stops; },
      .executable_path = [executable]() -> Result<std::string> { return executable; },
      .relaunch_command = [pid = ended_pid()](const std::string& bundle) {
        return os::linux_profile().relaunch(bundle, pid);
      },
      .exit_application = [&recorder] { ++recorder.exits; },
  };
}

TEST(Restart, RequestIsTheSingleCharacterOne) {
  testing::TempDir data;
  ASSERT_TRUE(write_restart_request(data.path()));
  EXPECT_EQ(*os::read_file(data / "restart-requested"), "1");
}

// The stand-in bundle's executable records its arguments; the bundle's path carries a
// blank, a single quote and a semicolon followed by a command that must never run.
TEST(Restart, RequestRelaunchesExactlyTheRunningBundleWithRecordingStandIn) {
  testing::TempDir data, apps;
  std::string folder = apps / "it's here; touch pwned";
  std::string bundle = folder + "/Orvane.app";
  testing::make_bundle(bundle, "app.orvane.desktop", "0.2.5",
                       "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"" + apps.path() + "/launched.tmp\"\n"
                       "mv \"" + apps.path() + "/launched.tmp\" \"" + apps.path() + "/launched\"\n");
  Recorder recorder;
  RestartActions actions = recording_actions(recorder, bundle + "/Contents/MacOS/orvane");

  EXPECT_FALSE(act_on_restart_request(data.path(), actions));
  EXPECT_EQ(recorder.exits, 0);

  ASSERT_TRUE(write_restart_request(data.path()));
  EXPECT_TRUE(act_on_restart_request(data.path(), actions));
  EXPECT_FALSE(os::exists(data / "restart-requested"));
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(recorder.exits, 1);
  EXPECT_FALSE(act_on_restart_request(data.path(), actions));

  ASSERT_TRUE(testing::wait_until([&] { return os::exists(apps / "launched"); }, 15s));
  EXPECT_EQ(*os::read_file(apps / "launched"), bundle + "/Contents/MacOS/orvane|");
  EXPECT_FALSE(os::exists("pwned"));
  EXPECT_FALSE(os::exists(folder + "/pwned"));
  EXPECT_EQ(recorder.exits, 1);
}

TEST(Restart, WithoutABundleTheApplicationStillExits) {
  testing::TempDir data, build;
  Recorder recorder;
  ASSERT_TRUE(write_restart_request(data.path()));
  EXPECT_TRUE(act_on_restart_request(data.path(), recording_actions(recorder, build / "orvane")));
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(recorder.exits, 1);
}

// The watcher flag is process-wide, so this runs in a fresh process of its own; the
// exit action ends that process, with 0 only when the request file is gone by then.
TEST(Restart, WatcherActsWithinItsPollAndStartsOncePerProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir data, build;
  auto scenario = [&] {
    RestartActions actions{
        .stop_local_host = [] {},
        .executable_path = [dir = build.path()]() -> Result<std::string> { return dir + "/orvane"; },
        .relaunch_command = [](const std::string&) { return os::ToolCall{"/bin/false", {}}; },
        .exit_application = [request = data / "restart-requested"] { std::_Exit(os::exists(request) ? 3 : 0); },
        .poll_interval = 20ms,
    };
    if (!start_restart_watcher(data.path(), actions)) std::_Exit(1);
    if (start_restart_watcher(data.path(), actions)) std::_Exit(2);
    if (!write_restart_request(data.path())) std::_Exit(4);
    std::this_thread::sleep_for(10s);
    std::_Exit(5);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::updater
