#pragma once
// Second launches, the window's close button, the run events of the event loop, and the
// application's own way out.
#include <functional>
#include <string>
#include <vector>

#include "webview/app.h"

namespace orvane::shell {

/// A later launch of the application: the running one shows its window and hands the
/// links of its scheme among the arguments to the page. Other arguments and the working
/// folder are not looked at.
void on_second_instance(const webview::App& app, const std::vector<std::string>& args, const std::string& cwd);

/// Closing the window only hides it; the application keeps running in the tray. The quit
/// key in the window quits as the tray's entry does.
void handle_window_event(const webview::Window& window, webview::WindowEvent& event);

/// The loop's exit stops the local host; reopen shows the window; exit requests are never refused.
void handle_run_event(const webview::App& app, webview::RunEvent event);

/// "Quit Orvane?" / "Changes you made may not be saved.", with Quit and Cancel; the page has
/// 2 s to answer.
webview::LeaveQuestion quit_question();

/// A quit the user asked for (the tray's entry, the quit key, the restart into an update):
/// the page in window "main" is asked first, and the user when it wants to stay; `then`
/// runs on the main thread unless the user chose to stay. A quit from the system (a quit
/// signal) does not come here and asks nothing.
void after_leave_question(const webview::App& app, std::function<void()> then);

/// `exit_application` after the leave question.
void quit_application(const webview::App& app);

/// Ends the application with code 0 through the event loop (whose exit stops the local host);
/// when the loop accepts no more requests, tears down and ends the process at once.
void exit_application(const webview::App& app);

}  // namespace orvane::shell
