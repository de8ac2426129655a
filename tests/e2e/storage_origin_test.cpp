// The product page's own storage across restarts of the real app: the local host is offered
// its last port, so the page's origin, and what it stored, stay.
#include <gtest/gtest.h>

#include "app_session.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;

TEST(StorageOrigin, ThePagesCounterGoesOnFromOneStartToTheNext) {
  AppSession session;
  session.set_env("ORVANE_DEMO_DRAFT", "1");
  for (int visit = 1; visit <= 3; ++visit) {
    SCOPED_TRACE(visit);
    auto& app = session.start();
    ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, visit, kStartBound));
    auto counted = session.wait_for_page_text({"Visits on this origin: " + std::to_string(visit)}, kBound);
    EXPECT_TRUE(counted.succeeded()) << counted.err;
    testing::quit(app);
    ASSERT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
  }
}

}  // namespace
}  // namespace orvane
