/*
 * Builds an application on a headless backend and hands its event loop to a LoopThread that runs
 * it. The loop's callbacks use the stored builder and application, so both must be in place before
 * the loop starts.
 */
#include "support/headless_app.h"

#include <stdexcept>

namespace orvane::testing {

webview::AppConfig HeadlessApp::product_config() {
  return {.identifier = "app.orvane.desktop", .product_name = "Orvane", .version = "0.2.4", .asset_scheme = "orvane"};
}

HeadlessApp::HeadlessApp(webview::AppBuilder builder, webview::headless::HeadlessOptions options,
                         std::function<void(webview::App, webview::RunEvent)> on_run_event, webview::AppConfig config)
    : builder_(std::move(builder)) {
  // The raw pointer is kept because ownership moves into the build.
  auto backend = webview::headless::make_headless_backend(std::move(options));
  backend_ = backend.get();
  auto built = builder_.build(std::move(config), std::move(backend));
  if (!built) throw std::runtime_error("the application could not be built: " + built.error().text());
  app_.emplace(*built);
  if (!on_run_event) on_run_event = [](webview::App, webview::RunEvent) {};
  // An empty std::function throws when called, hence the no-op handler above.
  loop_.emplace([this, on_run_event] { return builder_.run(*app_, on_run_event); }, [this] { app_->exit(0); });
}

}  // namespace orvane::testing
