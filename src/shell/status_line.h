#pragma once
// Writes a supervisor failure into the launch screen's status line.
#include <string>
#include <string_view>

#include "webview/app.h"

namespace orvane::shell {

/// The script that puts `message` into the element "status", cancels its fade, makes it
/// opaque, and reveals it in the warm look, which hides the line altogether.
std::string status_script(std::string_view message);

/// Shows the window (nothing more) and evaluates the status script in its page, once the
/// page can run it and again on every later load of the launch screen. The requests are
/// fire-and-forget.
void show_launch_status(const webview::Window& window, std::string_view message);

}  // namespace orvane::shell
