#pragma once
// The contract of webview/backend.h as one suite, run against each backend: each test binary
// instantiates it with a driver for its own backend.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "webview/app.h"
#include "webview/backend.h"

namespace orvane::testing {

/// Where a page's call enters the native side.
enum class Channel {
  /// `window.orvane.invoke` in the top frame: the bridge's own world.
  bridge,
  /// The channel of the page's world, which every frame sees.
  page,
};

/// What the suite needs of one backend.
class ContractDriver {
 public:
  virtual ~ContractDriver() = default;
  /// A fresh backend for one run.
  virtual std::unique_ptr<webview::Backend> make_backend() = 0;
  /// The configuration to build with; calls of the page go to `gate` unless the driver
  /// reads them itself.
  virtual webview::AppConfig config(webview::CommandGate gate) = 0;
  /// From a worker: calls `command` from window "main"'s top frame through `channel`; gives
  /// "={value}" or "!{error}" as the page sees them, or nothing when no answer came.
  virtual std::optional<std::string> call(const webview::App& app, Channel channel, const std::string& command) = 0;
  /// From a worker: asks to close window "main" as its close button does.
  virtual void press_close(const webview::App& app) = 0;
};

using DriverFactory = std::unique_ptr<ContractDriver> (*)();

class BackendContract : public ::testing::TestWithParam<DriverFactory> {};

}  // namespace orvane::testing
