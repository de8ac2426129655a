#pragma once
// Second launches, the window's close button, and the run events of the event loop.
#include <string>
#include <vector>

#include "webview/app.h"

namespace orvane::shell {

/// A later launch of the application: the running one shows its window. The arguments and
/// the working folder are not looked at.
void on_second_instance(const webview::App& app, const std::vector<std::string>& args, const std::string& cwd);

/// Closing the window only hides it; the application keeps running in the tray.
void handle_window_event(const webview::Window& window, webview::WindowEvent& event);

/// The loop's exit stops the local host; reopen shows the window; exit requests are never refused.
void handle_run_event(const webview::App& app, webview::RunEvent event);

}  // namespace orvane::shell
