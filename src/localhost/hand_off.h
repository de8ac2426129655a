#pragma once
// The supervisor thread's last step: point the window at the local host, or report why not.
#include <chrono>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "webview/app.h"

namespace orvane::localhost {

struct HandOffTimings {
  int window_lookups = 200;
  std::chrono::milliseconds lookup_pause{25};
};

/// Waits for the window "main" (it may not exist yet at start-up), then navigates it to the
/// hand-off address, recorded as the local host's origin when HostOrigin is registered, or
/// writes the failure into its status line. Without the window, or once
/// `stop` is requested, the outcome is dropped.
void hand_off(const webview::App& app, const Result<std::string>& outcome, const HandOffTimings& timings = {},
              const std::stop_token& stop = {});

/// "orvane://localhost/index.html?warm": the launch screen for a local host expected back
/// within moments.
std::string launch_screen_address();

/// Takes the window "main" back from the local host to the launch screen and writes
/// `message` into its status line.
void show_launch_screen(const webview::App& app, std::string_view message, const HandOffTimings& timings = {},
                        const std::stop_token& stop = {});

}  // namespace orvane::localhost
