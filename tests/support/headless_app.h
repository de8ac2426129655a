#pragma once
// An application on the headless backend with its event loop on a thread of its own, so the
// test's thread can act as a worker of the program and as its user.
#include <chrono>
#include <functional>
#include <optional>

#include "support/loop_thread.h"
#include "webview/app.h"
#include "webview/headless/headless_backend.h"

namespace orvane::testing {

class HeadlessApp {
 public:
  /// Builds with `builder` (its setup and handlers) on a headless backend with `options` and
  /// starts the loop; the loop is asked to end when this is dropped.
  HeadlessApp(webview::AppBuilder builder, webview::headless::HeadlessOptions options,
              std::function<void(webview::App, webview::RunEvent)> on_run_event = {},
              webview::AppConfig config = product_config());

  /// The identity the program is built with, without assets or grants.
  static webview::AppConfig product_config();

  webview::App& app() { return *app_; }
  webview::headless::HeadlessBackend& backend() { return *backend_; }
  /// The loop's exit code once it has ended, or nothing when `limit` passes first.
  std::optional<int> wait_for_end(std::chrono::milliseconds limit) { return loop_->wait(limit); }

 private:
  webview::AppBuilder builder_;
  webview::headless::HeadlessBackend* backend_ = nullptr;
  std::optional<webview::App> app_;
  std::optional<LoopThread> loop_;
};

}  // namespace orvane::testing
