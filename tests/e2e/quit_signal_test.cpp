// A quit signal is an ordinary end at every moment of the real app's life: before its event
// loop runs, while it builds, while the local host starts, and once the interface shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "app_session.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::wait_until;

// True once the process catches SIGTERM: from then on the program decides what it means.
// Before that only the dynamic loader has run, and no program can act there.
bool catches_sigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (SIGTERM - 1)) & 1;
  }
  return false;
}

TEST(QuitSignals, SigtermAtAnyMomentEndsTheAppWithStatusZero) {
  AppSession session;
  // The first start is cold: the early moments fall in the build of the app, the later ones
  // in provisioning and the local host's start; the last case waits for the interface.
  const std::vector<std::chrono::milliseconds> moments = {0ms,   5ms,   20ms,  50ms,  100ms,
                                                          150ms, 250ms, 400ms, 800ms, 1500ms};
  for (size_t i = 0; i <= moments.size(); ++i) {
    bool after_interface = i == moments.size();
    SCOPED_TRACE(after_interface ? std::string("after the interface showed")
                                 : std::to_string(moments[i].count()) + " ms after the handling is in place");
    size_t onboarding_before = session.daemon_log_count(testing::kOnboardingRequest);
    auto& app = session.start();
    ASSERT_TRUE(wait_until([&] { return catches_sigterm(app.pid()); }, testing::kStepBound));
    if (after_interface) {
      ASSERT_TRUE(
          session.wait_for_daemon_log(testing::kOnboardingRequest, onboarding_before + 1, testing::kStartBound));
    } else {
      std::this_thread::sleep_for(moments[i]);
    }
    app.signal(SIGTERM);
    auto status = app.wait_for_exit(testing::kStepBound);
    ASSERT_TRUE(status) << "the app did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    // The next start must not meet the last one's host.
    EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, testing::kStepBound));
  }
}

}  // namespace
}  // namespace orvane
