// An application killed outright runs no exit handling; neither its local host nor a download
// it started may outlive it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "localhost/launch.h"
#include "localhost/readiness.h"
#include "os/executable.h"
#include "os/files.h"
#include "os/signals.h"
#include "os/spawn.h"
#include "support/local_host_support.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "updater/curl_runner.h"

namespace orvane::localhost {
namespace {

using namespace std::chrono_literals;

// Read by this test binary only, when it runs as the application to be killed.
constexpr const char* kChildDataDir = "ORVANE_TEST_KILLED_APP_DATA";
constexpr const char* kChildDownload = "ORVANE_TEST_KILLED_APP_DOWNLOAD";

// Runs only as the child of the test below: starts the demo host the way the supervisor
// does, from a thread that then ends, and waits to be killed.
TEST(KilledApp, DISABLED_StartsTheDemoHostAndWaits) {
  const char* data = std::getenv(kChildDataDir);
  ASSERT_NE(data, nullptr);
  LocalHost local_host;
  Result<os::MonotonicClock::time_point> launched = failure("not launched");
  std::thread supervisor([&] {
    launched = launch_local_host({"node", testing::demo_host_script(), ORVANE_TEST_SOURCE_DIR}, data,
                                 ORVANE_TEST_VERSION, local_host);
  });
  supervisor.join();
  ASSERT_TRUE(launched) << launched.error().text();
  int32_t pid = local_host.with_slot([](LocalHost::Slot& slot) { return slot.process->pid; });
  std::string pid_file = os::join_path(data, "host.pid");
  ASSERT_TRUE(os::write_file(pid_file + ".tmp", std::to_string(pid)));
  ASSERT_TRUE(os::rename_path(pid_file + ".tmp", pid_file));
  std::this_thread::sleep_for(60s);
}

TEST(KilledApp, LeavesNoLocalHostRunning) {
  testing::TempDir tmp;
  Result<std::string> self = os::current_executable_path();
  ASSERT_TRUE(self);
  os::SpawnOptions app{
      *self, {"--gtest_filter=KilledApp.DISABLED_StartsTheDemoHostAndWaits", "--gtest_also_run_disabled_tests"}};
  app.env_overrides = {{kChildDataDir, tmp.path()}};
  app.out = os::Stdio::null();
  app.new_process_group = true;
  Result<os::Child> child = os::spawn(app);
  ASSERT_TRUE(child) << child.error().text();

  std::optional<uint16_t> port;
  bool healthy = testing::wait_until(
      [&] {
        port = probe_health(tmp.path()).value_or(std::nullopt);
        return port.has_value() && os::exists(tmp / "host.pid");
      },
      20s);
  pid_t host = std::stoi(os::read_file(tmp / "host.pid").value_or("0"));
  if (!healthy || host <= 0) (void)os::signal_process_group(child->pid, SIGKILL);
  ASSERT_TRUE(healthy);
  ASSERT_GT(host, 0);

  // The application's group only: the host leads a group of its own, so only the
  // parent-death signal can reach it.
  ASSERT_TRUE(os::signal_process_group(child->pid, SIGKILL));
  Result<int> status = os::wait_for(child->pid);
  ASSERT_TRUE(status);
  EXPECT_EQ(os::describe_wait_status(*status), "signal: 9 (SIGKILL)");

  bool gone = testing::wait_until([&] { return testing::process_gone(host); }, 10s);
  if (!gone) (void)os::signal_process_group(host, SIGKILL);
  EXPECT_TRUE(gone);
}

// Runs only as the child of the test below: fetches an address that never answers with the
// updater's curl, owned by a guardian as the program's is, and waits to be killed.
TEST(KilledApp, DISABLED_DownloadsForever) {
  const char* address = std::getenv(kChildDownload);
  ASSERT_NE(address, nullptr);
  Result<std::shared_ptr<os::Guardian>> guardian = os::Guardian::start();
  ASSERT_TRUE(guardian);
  (void)updater::fetch_feed(address, "/usr/bin/curl", *guardian);
}

TEST(KilledApp, LeavesNoDownloadRunning) {
  // A server that takes the connection and never answers, so curl would wait its 600 s.
  testing::ScriptedServer server(
      [](const os::Fd&, const std::string&, const std::shared_future<void>& released) { released.wait(); });
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/Orvane.app.tar.gz";
  Result<std::string> self = os::current_executable_path();
  ASSERT_TRUE(self);
  os::SpawnOptions app{*self,
                       {"--gtest_filter=KilledApp.DISABLED_DownloadsForever", "--gtest_also_run_disabled_tests"}};
  app.env_overrides = {{kChildDownload, address}};
  app.out = os::Stdio::null();
  app.new_process_group = true;
  Result<os::Child> child = os::spawn(app);
  ASSERT_TRUE(child) << child.error().text();
  bool downloading = testing::wait_until([&] { return testing::process_running_with(address); }, 20s);
  ASSERT_TRUE(os::signal_process_group(child->pid, SIGKILL));
  ASSERT_TRUE(os::wait_for(child->pid));
  ASSERT_TRUE(downloading);

  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_running_with(address); }, 20s))
      << "curl outlived the app";
}

}  // namespace
}  // namespace orvane::localhost
