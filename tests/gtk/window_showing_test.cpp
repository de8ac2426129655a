// When the main window first appears, in real WebKitGTK on the X server: it waits for the
// first load to be sent, and a window hidden before that stays hidden until it is asked for.
#include <gtest/gtest.h>

#include <thread>

#include "manifest/manifest.h"
#include "page_harness.h"
#include "support/processes.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

TEST(FirstShowing, TheWindowAppearsWithItsFirstLoadUnlessItWasHiddenBefore) {
  struct Case {
    const char* name;
    bool hidden_at_creation;
    size_t windows_after_load;
  };
  for (const Case& c : {Case{"shown", false, 1}, Case{"hidden before it first showed", true, 0}}) {
    SCOPED_TRACE(c.name);
    PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
    size_t after_load = 99;
    size_t after_show = 99;
    int code = harness.run(
        [&](webview::App app) -> Status {
          TRY(app.create_window(harness.launch_screen_window()));
          if (c.hidden_at_creation) app.window("main")->hide();
          return ok();
        },
        [&](webview::App app) {
          if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
          // Long enough for anything the loop still had to do after the load.
          std::this_thread::sleep_for(300ms);
          testing::wait_until([&] { return PageHarness::visible_windows() == c.windows_after_load; }, kBound);
          after_load = PageHarness::visible_windows();
          app.window("main")->show();
          testing::wait_until([&] { return PageHarness::visible_windows() == 1; }, kBound);
          after_show = PageHarness::visible_windows();
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after_load, c.windows_after_load);
    EXPECT_EQ(after_show, 1u);
  }
}

}  // namespace
}  // namespace orvane
