// The launch screen in real WebKitGTK, served by the real asset protocol under the real policy.
#include <gtest/gtest.h>

#include <thread>

#include "localhost/status_line.h"
#include "manifest/manifest.h"
#include "page_harness.h"
#include "shell/main_window.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

// What the page shows, as "class|status text|display|opacity|word-mark font|ribbons".
const char* kLookExpression =
    "[document.documentElement.className,"
    " document.getElementById('status').textContent,"
    " getComputedStyle(document.getElementById('status')).display,"
    " getComputedStyle(document.getElementById('status')).opacity,"
    " [...document.fonts].some(f => f.family.includes('Orvane Serif') && f.status === 'loaded'),"
    " [...document.querySelectorAll('img.rb')].map(i => i.complete && i.naturalWidth === 3200 && i.naturalHeight === 1520).join(',')"
    "].join('|')";

// Opens window "main" on the launch screen in `mode`, waits `settle`, and gives the look.
std::optional<std::string> look_of_launch_screen(shell::LaunchMode mode, std::chrono::milliseconds settle,
                                                 const std::string& screenshot,
                                                 const std::optional<std::string>& status_message = {}) {
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  std::optional<std::string> look;
  int code = harness.run(
      [&](webview::App app) {
        auto spec = shell::main_window_spec(mode);
        spec.on_page_load = [&harness](const webview::Window&, webview::PageLoadEvent event, const std::string& url) {
          harness.note_load(event, url);
        };
        return app.create_window(spec);
      },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/index.html", kBound)) return;
        if (status_message) localhost::show_launch_status(*app.window("main"), *status_message);
        std::this_thread::sleep_for(settle);
        app.window("main")->eval(PageHarness::report_script("look", kLookExpression));
        look = harness.wait_for_report("look=", kBound);
        PageHarness::save_screenshot(screenshot);
      });
  EXPECT_EQ(code, 0);
  return look;
}

TEST(LaunchScreen, ColdLookShowsTheStatusLineAfterItsFade) {
  auto look = look_of_launch_screen(shell::LaunchMode::cold, 1700ms, "launch-screen-cold");
  ASSERT_TRUE(look);
  EXPECT_EQ(*look, "|Opening Orvane\u2026|block|1|true|true,true,true,true");
}

TEST(LaunchScreen, WarmLookHasNoStatusLineBecauseTheHashedScriptRan) {
  auto look = look_of_launch_screen(shell::LaunchMode::warm, 1700ms, "launch-screen-warm");
  ASSERT_TRUE(look);
  // The class comes from the page's one inline script: it ran under the policy by its hash.
  EXPECT_EQ(*look, "warm|Opening Orvane\u2026|none|0|true|true,true,true,true");
}

TEST(LaunchScreen, AFailureShowsAtOnceInTheColdLook) {
  const std::string message = "Orvane's local host exited (exit status: 3). See daemon.log in the app data folder.";
  // Written before the fade would have begun: it must show at full opacity at once.
  auto look = look_of_launch_screen(shell::LaunchMode::cold, 200ms, "launch-screen-failure-cold", message);
  ASSERT_TRUE(look);
  EXPECT_EQ(*look, "|" + message + "|block|1|true|true,true,true,true");
}

TEST(LaunchScreen, AFailureIsVisibleInTheWarmLookToo) {
  const std::string message = "Quote \" backslash \\ and a line\nbreak, caf\u00e9";
  auto look = look_of_launch_screen(shell::LaunchMode::warm, 200ms, "launch-screen-failure-warm", message);
  ASSERT_TRUE(look);
  EXPECT_EQ(*look, "warm|" + message + "|block|1|true|true,true,true,true");
}

}  // namespace
}  // namespace orvane
