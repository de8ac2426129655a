#pragma once
// Second launches, the window's close button, the run events of the event loop, and the
// application's own way out.
#include <string>
#include <vector>

#include "webview/app.h"

namespace orvane::shell {

/// A later launch of the application: the running one shows its window. The arguments and
/// the working folder are not looked at.
void on_second_instance(const webview::App& app, const std::vector<std::string>& args, const std::string& cwd);

/// Closing the window only hides it; the application keeps running in the tray. The
/// window's quit key ends the application as the tray's quit does.
void handle_window_event(const webview::Window& window, webview::WindowEvent& event);

/// The loop's exit stops the local host; reopen shows the window; exit requests are never refused.
void handle_run_event(const webview::App& app, webview::RunEvent event);

/// Ends the application with code 0 through the event loop (whose exit stops the local host);
/// when the loop accepts no more requests, tears down and ends the process at once.
void exit_application(const webview::App& app);

}  // namespace orvane::shell
