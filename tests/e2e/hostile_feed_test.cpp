// A release feed that is far too large cannot exhaust the running app: however it arrives,
// the app's memory stays near its idle figure and the check fails with one line.
#include <gtest/gtest.h>

#include <cstdint>

#include "app_session.h"
#include "os/files.h"
#include "support/stream_server.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::kStepBound;
using testing::wait_until;

constexpr uint64_t kMB = 1000 * 1000;

// A field of /proc/{pid}/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
uint64_t status_bytes(pid_t pid, const std::string& field) {
  std::string status = os::read_file("/proc/" + std::to_string(pid) + "/status").value_or("");
  size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return 0;
  return std::stoull(status.substr(at + field.size() + 2)) * 1024;
}

TEST(HostileFeed, TheAppsPeakMemoryStaysNearItsIdleFigure_WithServersThatSendTooMuch) {
  struct Case {
    std::string name;
    testing::StreamPlan plan;
  };
  const Case cases[] = {
      {"a feed that never ends", {.body = "[[[[", .endless = true}},
      {"a feed that drips", {.body = "[", .endless = true, .bytes_per_second = 256 * 1024, .piece = 512}},
      {"a 2 GB feed", {.body = "{\"version\": ", .repeated_to = 2'000'000'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StreamServer server(c.plan);
    // The check's request waits until the app's idle figure is taken.
    server.hold(true);
    AppSession session;
    session.set_env("ORVANE_UPDATE_URL", server.url("latest.json"));
    auto& app = session.start();
    ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
    ASSERT_TRUE(wait_until([&] { return server.ranges_asked().size() == 1; }, kStepBound));
    const uint64_t idle = status_bytes(app.pid(), "VmRSS");
    ASSERT_GT(idle, 0u);
    // From here the peak counts from the idle figure.
    ASSERT_TRUE(os::write_file("/proc/" + std::to_string(app.pid()) + "/clear_refs", "5"));
    server.hold(false);

    const std::string log = session.data_dir() + "/updates.log";
    ASSERT_TRUE(wait_until([&] { return os::read_file(log).value_or("").ends_with("\n"); }, kStepBound));
    const uint64_t peak = status_bytes(app.pid(), "VmHWM");
    EXPECT_EQ(os::read_file(log).value(), "update check failed: the release feed is larger than 1 MiB\n");
    EXPECT_LT(peak, idle + 50 * kMB) << "idle " << idle / kMB << " MB, peak " << peak / kMB << " MB";
    testing::quit(app);
  }
}

}  // namespace
}  // namespace orvane
