#pragma once
// What the user sees of the supervisor's reports: the window "main" handed to the local host,
// or the launch screen with the reason it was not, or is no longer.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "localhost/host_origin.h"
#include "localhost/supervisor.h"
#include "webview/app.h"

namespace orvane::shell {

/// How long a report waits for the window "main", which may not exist yet at start-up.
struct WindowLookup {
  int lookups = 200;
  std::chrono::milliseconds pause{25};
};

/// The window "main" once setup has succeeded, looked up again after each pause until the
/// lookups are spent; nothing then, or once `stop` is requested.
std::optional<webview::Window> find_main_window(const webview::App& app, const WindowLookup& lookup,
                                                const std::stop_token& stop);

/// "orvane://localhost/index.html?warm": the launch screen for a local host expected back
/// within moments.
std::string launch_screen_address();

/// Shows the supervisor's reports in the window "main". Without the window, or once `stop`
/// is requested, a report is dropped.
class HandOff final : public localhost::OutcomeSink {
 public:
  /// `origin` is told each address the window is sent to, and must outlive this.
  HandOff(webview::App app, localhost::HostOrigin& origin, WindowLookup lookup = {})
      : app_(std::move(app)), origin_(origin), lookup_(lookup) {}

  /// Navigates the window to `address`, recorded as the local host's origin first.
  void ready(const std::string& address, const std::stop_token& stop) override;
  /// Writes `text` into the launch screen's status line.
  void failed(const std::string& text, const std::stop_token& stop) override;
  /// Takes the window back from the local host to the launch screen and writes what became
  /// of the host into its status line.
  void stopped(const localhost::HostStopped& stopped, const std::stop_token& stop) override;

 private:
  webview::App app_;
  localhost::HostOrigin& origin_;
  WindowLookup lookup_;
};

}  // namespace orvane::shell
