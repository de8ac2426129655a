// The launch screen in real WebKitGTK, served by the real asset protocol under the real policy.
#include <gtest/gtest.h>

#include <thread>

#include "manifest/manifest.h"
#include "page_harness.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "support/processes.h"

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
    " [...document.querySelectorAll('img.rb')].map(i => i.complete && i.naturalWidth === 3200 && i.naturalHeight === "
    "1520).join(',')"
    "].join('|')";

// Opens window "main" on the launch screen in `mode`, optionally writes a failure into it
// once it has loaded, and gives the look once it is `expected` (or the last look read).
std::optional<std::string> look_of_launch_screen(shell::LaunchMode mode, const std::string& expected,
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
        if (status_message) shell::show_launch_status(*app.window("main"), *status_message);
        look = harness.poll_page(app, kLookExpression, expected, kBound);
        PageHarness::save_screenshot(screenshot);
      });
  EXPECT_EQ(code, 0);
  return look;
}

TEST(LaunchScreen, ColdLookShowsTheStatusLineAfterItsFade) {
  const std::string expected = "|Opening Orvane\u2026|block|1|true|true,true,true,true";
  EXPECT_EQ(look_of_launch_screen(shell::LaunchMode::cold, expected, "launch-screen-cold"), expected);
}

TEST(LaunchScreen, WarmLookHasNoStatusLineBecauseTheHashedScriptRan) {
  // The class comes from the page's one inline script: it ran under the policy by its hash.
  const std::string expected = "warm|Opening Orvane\u2026|none|0|true|true,true,true,true";
  EXPECT_EQ(look_of_launch_screen(shell::LaunchMode::warm, expected, "launch-screen-warm"), expected);
}

TEST(LaunchScreen, AFailureShowsAtOnceInTheColdLook) {
  const std::string message = "Orvane's local host exited (exit status: 3). See daemon.log in the app data folder.";
  const std::string expected = "|" + message + "|block|1|true|true,true,true,true";
  EXPECT_EQ(look_of_launch_screen(shell::LaunchMode::cold, expected, "launch-screen-failure-cold", message), expected);
}

TEST(LaunchScreen, AFailureIsVisibleInTheWarmLookToo) {
  const std::string message = "Quote \" backslash \\ and a line\nbreak, caf\u00e9";
  const std::string expected = "warm|" + message + "|block|1|true|true,true,true,true";
  EXPECT_EQ(look_of_launch_screen(shell::LaunchMode::warm, expected, "launch-screen-failure-warm", message), expected);
}

// A failure reaches the page whenever it comes: before the launch screen has started to load,
// while it loads, or after; cold or warm; and it is still there after a reload.
TEST(LaunchScreen, AFailureReachesThePageWheneverItComesAndSurvivesAReload) {
  const std::string message = "Orvane's local host exited (exit status: 1). See daemon.log in the app data folder.";
  const std::string status =
      "[document.getElementById('status').textContent,"
      " getComputedStyle(document.getElementById('status')).display,"
      " getComputedStyle(document.getElementById('status')).opacity].join('|')";
  const std::string shown = message + "|block|1";
  enum class Moment { at_creation, after_100ms, after_400ms, after_load };
  for (auto mode : {shell::LaunchMode::cold, shell::LaunchMode::warm}) {
    for (auto moment : {Moment::at_creation, Moment::after_100ms, Moment::after_400ms, Moment::after_load}) {
      SCOPED_TRACE(std::string(mode == shell::LaunchMode::cold ? "cold" : "warm") + ", moment " +
                   std::to_string(static_cast<int>(moment)));
      PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
      std::optional<std::string> before_reload, after_reload;
      harness.run(
          [&](webview::App app) -> Status {
            auto spec = shell::main_window_spec(mode);
            spec.on_page_load = [&harness](const webview::Window&, webview::PageLoadEvent event,
                                           const std::string& url) { harness.note_load(event, url); };
            TRY(app.create_window(spec));
            if (moment == Moment::at_creation) shell::show_launch_status(*app.window("main"), message);
            return ok();
          },
          [&](webview::App app) {
            // The moment the failure happens, measured from the window's creation.
            if (moment == Moment::after_100ms) std::this_thread::sleep_for(100ms);
            if (moment == Moment::after_400ms) std::this_thread::sleep_for(400ms);
            if (moment == Moment::after_load && !harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
            if (moment != Moment::at_creation) shell::show_launch_status(*app.window("main"), message);
            before_reload = harness.poll_page(app, status, shown, kBound);
            app.window("main")->eval("location.reload()");
            auto reloaded = [&] {
              size_t loads = 0;
              for (const auto& url : harness.finished_loads()) loads += url.starts_with("orvane://localhost/");
              return loads >= 2;
            };
            if (!testing::wait_until(reloaded, kBound)) return;
            after_reload = harness.poll_page(app, status, shown, kBound);
          });
      EXPECT_EQ(before_reload, shown);
      EXPECT_EQ(after_reload, shown);
    }
  }
}

}  // namespace
}  // namespace orvane
