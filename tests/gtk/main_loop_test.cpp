// The GTK backend's loop: work posted to it after it has ended is released, so no caller
// waits on it for ever; the tray icon it makes from its first turn ends the run as a failed
// setup does when it cannot be made, and takes in the changes to its items made before; a
// thread that exists before the loop starts reaches it all the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/processes.h"
#include "webview/app.h"
#include "webview/gtk/make_gtk_backend.h"

namespace orvane::webview {
namespace {

using namespace std::chrono_literals;

// The builder's app on the real GTK backend, under a test identifier of its own.
Result<App> build_on_gtk(AppBuilder& builder) {
  AppConfig config{.identifier = "app.orvane.desktop.test",
                   .product_name = "Orvane",
                   .asset_scheme = "orvane",
                   .single_instance = false};
  return builder.build(config, gtk::make_gtk_backend(0, nullptr));
}

TEST(GtkMainLoop, WaitingCallsEndWhenTheLoopEndsBeforeTheyRun) {
  auto applied = std::make_shared<std::promise<bool>>();
  auto outcome = applied->get_future();
  AppBuilder builder;
  builder.setup([applied](App app) -> Status {
    TRY(app.create_tray({.menu = {{"open", "Open Orvane", true, false}}, .tooltip = "Orvane"}));
    app.post([app, applied] {
      app.exit(0);
      // Whether the request lands before or after the loop closes, it must come back
      // unapplied instead of waiting for ever.
      std::thread([app, applied] { applied->set_value(MenuItem(app, "open").set_text("never")); }).detach();
    });
    return ok();
  });
  auto app = build_on_gtk(builder);
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(builder.run(*app, [](App, RunEvent) {}), 0);
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(outcome.get());
}

TEST(GtkMainLoop, ATrayIconThatCannotBeMadeEndsTheRunAsAFailedSetupDoes) {
  // Two pixels' worth of data for a four-pixel image: the icon cannot be written.
  static const uint8_t kPixels[8] = {};
  std::vector<RunEvent> events;
  AppBuilder builder;
  builder.setup([](App app) -> Status {
    return app.create_tray({.menu = {{"open", "Open Orvane", true, false}},
                            .tooltip = "Orvane",
                            .icon = Image{.width = 2, .height = 2, .rgba = kPixels}});
  });
  auto app = build_on_gtk(builder);
  ASSERT_TRUE(app) << app.error();
  ::testing::internal::CaptureStderr();
  int code = builder.run(*app, [&events](App, RunEvent event) { events.push_back(event); });
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("Failed to setup app: the tray icon's pixels do not match its size"), std::string::npos) << said;
  // The loop ends without any run event, as after a setup that failed itself: neither ready
  // nor the exit handling.
  EXPECT_EQ(events, std::vector<RunEvent>{});
}

TEST(GtkMainLoop, ItemChangesMadeBeforeTheTrayIconExistsAreInItsMenu) {
  std::string layout;
  AppBuilder builder;
  builder.setup([&layout](App app) -> Status {
    TRY(app.create_tray(
        {.menu = {{"open", "Open Orvane", true, false}, {"update", "Up to date", false, false}}, .tooltip = "Orvane"}));
    // The loop makes the icon after setup; these come before it.
    MenuItem update(app, "update");
    update.set_text("Restart to update");
    update.set_enabled(true);
    std::thread([app, &layout] {
      const std::string script = std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/e2e/tray_menu.py";
      testing::wait_until(
          [&] {
            layout = testing::run_tool(script, {std::to_string(::getpid()), "layout"}).out;
            return !layout.empty();
          },
          10s);
      app.exit(0);
    }).detach();
    return ok();
  });
  auto app = build_on_gtk(builder);
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(builder.run(*app, [](App, RunEvent) {}), 0);
  EXPECT_NE(layout.find("|Open Orvane|enabled|"), std::string::npos) << layout;
  EXPECT_NE(layout.find("|Restart to update|enabled|"), std::string::npos) << layout;
}

TEST(GtkMainLoop, AThreadStartedBeforeTheRunReachesTheLoopThroughIt) {
  // The thread asks "am I the loop's thread?" while the loop is starting on this one; under
  // the thread sanitizer that question must not race with the loop taking its thread.
  AppBuilder builder;
  auto app = build_on_gtk(builder);
  ASSERT_TRUE(app) << app.error();
  std::promise<bool> window_found;
  auto found = window_found.get_future();
  std::thread asker([&app, &window_found] {
    window_found.set_value(app->window("main").has_value());
    app->exit(0);
  });
  EXPECT_EQ(builder.run(*app, [](App, RunEvent) {}), 0);
  asker.join();
  ASSERT_EQ(found.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(found.get());
}

}  // namespace
}  // namespace orvane::webview
