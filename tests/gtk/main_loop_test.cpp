// The GTK backend's loop: work posted to it after it has ended is released, so no caller
// waits on it for ever; the tray icon it makes from its first turn ends the run as a failed
// setup does when it cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "webview/app.h"
#include "webview/gtk/make_gtk_backend.h"

namespace orvane::webview {
namespace {

using namespace std::chrono_literals;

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
  AppConfig config{.identifier = "app.orvane.desktop.test", .product_name = "Orvane", .asset_scheme = "orvane",
                   .single_instance = false};
  auto app = builder.build(config, gtk::make_gtk_backend(0, nullptr));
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
  AppConfig config{.identifier = "app.orvane.desktop.test", .product_name = "Orvane", .asset_scheme = "orvane",
                   .single_instance = false};
  auto app = builder.build(config, gtk::make_gtk_backend(0, nullptr));
  ASSERT_TRUE(app) << app.error();
  ::testing::internal::CaptureStderr();
  int code = builder.run(*app, [&events](App, RunEvent event) { events.push_back(event); });
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("Failed to setup app: the tray icon's pixels do not match its size"), std::string::npos) << said;
  // The loop ends without its exit handling, as after a setup that failed itself.
  EXPECT_EQ(std::count(events.begin(), events.end(), RunEvent::exit), 0);
}

}  // namespace
}  // namespace orvane::webview
