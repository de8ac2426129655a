// The GTK backend's loop: work posted to it after it has ended is released, so no caller
// waits on it for ever.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvane::webview
