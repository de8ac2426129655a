/*
 * Drives a restart that is asked for through a file in a data folder: one call writes the request,
 * another finds it, removes it and carries it out. What carrying it out does to the process goes
 * through a set of callbacks, so the tests count stops and exits instead of ending themselves. The
 * earlier tests act on the request directly, one of them launching a real script; the last two let
 * a watcher thread poll for it and check how that thread ends.
 */
#include "updater/restart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "os/files.h"
#include "os/platform.h"
#include "os/spawn.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace orvane::updater {
namespace {

using namespace std::chrono_literals;
using testing::ended_pid;

struct Recorder {
  int stops = 0;
  int exits = 0;
};

// The callbacks hold the recorder by reference, so it must outlive them, while the executable's
// path is copied. The process id is taken once, when the actions are built, not at each relaunch.
RestartActions recording_actions(Recorder& recorder, std::string executable) {
  return {
      .stop_local_host = [&recorder] { ++recorder.stops; },
      .executable_path = [executable]() -> Result<std::string> { return executable; },
      .relaunch_command =
          [pid = ended_pid()](const std::string& bundle) { return os::linux_profile().relaunch(bundle, pid); },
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
                       "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"" + apps.path() +
                           "/launched.tmp\"\n"
                           "mv \"" +
                           apps.path() + "/launched.tmp\" \"" + apps.path() + "/launched\"\n");
  Recorder recorder;
  RestartActions actions = recording_actions(recorder, bundle + "/Contents/MacOS/orvane");

  // With no request written yet, the call reports false and must leave the application running.
  EXPECT_FALSE(act_on_restart_request(data.path(), actions));
  EXPECT_EQ(recorder.exits, 0);

  ASSERT_TRUE(write_restart_request(data.path()));
  EXPECT_TRUE(act_on_restart_request(data.path(), actions));
  EXPECT_FALSE(os::exists(data / "restart-requested"));
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(recorder.exits, 1);
  // The first call consumed the request, so one request can't cause a second restart.
  EXPECT_FALSE(act_on_restart_request(data.path(), actions));

  // The script writes launched.tmp and renames it, so once this name exists its content is
  // complete.
  ASSERT_TRUE(testing::wait_until([&] { return os::exists(apps / "launched"); }, 15s));
  // The script prints a bar after its own path and after each argument; a single bar at the end
  // shows it was started without arguments.
  EXPECT_EQ(*os::read_file(apps / "launched"), bundle + "/Contents/MacOS/orvane|");
  EXPECT_FALSE(os::exists("pwned"));
  EXPECT_FALSE(os::exists(folder + "/pwned"));
  EXPECT_EQ(recorder.exits, 1);
}

// The executable lies directly in a build folder, outside any .app bundle, yet the stop and the
// exit must each still happen once.
TEST(Restart, WithoutABundleTheApplicationStillExits) {
  testing::TempDir data, build;
  Recorder recorder;
  ASSERT_TRUE(write_restart_request(data.path()));
  EXPECT_TRUE(act_on_restart_request(data.path(), recording_actions(recorder, build / "orvane")));
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(recorder.exits, 1);
}

// Actions that only count the exits they are asked for.
RestartActions exit_counting_actions(const std::string& build, std::atomic<int>& exits,
                                     std::chrono::milliseconds poll) {
  return {
      .stop_local_host = [] {},
      .executable_path = [build]() -> Result<std::string> { return build + "/orvane"; },
      .relaunch_command = [](const std::string&) { return os::ToolCall{"/bin/false", {}}; },
      .exit_application = [&exits] { ++exits; },
      .poll_interval = poll,
  };
}

TEST(Restart, WatcherActsOnARequestWithinItsPollAndThenEnds) {
  testing::TempDir data, build;
  std::atomic<int> exits = 0;
  RestartActions actions = exit_counting_actions(build.path(), exits, 20ms);
  // Declared last, so an early return from a failed assertion stops and joins the thread before
  // the objects it refers to are destroyed.
  std::jthread watcher([&](std::stop_token stop) { watch_for_restart_request(data.path(), actions, stop); });
  ASSERT_TRUE(write_restart_request(data.path()));
  ASSERT_TRUE(testing::wait_until([&] { return exits == 1; }, 5s));
  // No stop is requested here, so this join returns only because the watcher ended by itself after
  // acting.
  watcher.join();
  EXPECT_FALSE(os::exists(data / "restart-requested"));
}

TEST(Restart, WatcherEndsOnAStopRequestWithoutActing) {
  testing::TempDir data, build;
  std::atomic<int> exits = 0;
  // With an hour between polls, the join below is prompt only if a stop request interrupts the
  // wait.
  RestartActions actions = exit_counting_actions(build.path(), exits, 3600s);
  std::jthread watcher([&](std::stop_token stop) { watch_for_restart_request(data.path(), actions, stop); });
  std::this_thread::sleep_for(20ms);
  watcher.request_stop();
  watcher.join();
  EXPECT_EQ(exits, 0);
}

}  // namespace
}  // namespace orvane::updater
