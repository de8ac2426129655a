/*
 * Routes second launches, window events and run events, and carries a quit from the request to the
 * end of the process. The quit key reaches `quit_application`, which puts the question through
 * `after_leave_question` before `exit_application` runs. That asks the loop to exit, and the
 * loop's `exit` event comes back to `handle_run_event`, where the local host is stopped.
 */
#include "shell/lifecycle.h"

#include <memory>
#include <optional>

#include "localhost/local_host.h"
#include "manifest/manifest.h"
#include "shell/deep_links.h"
#include "shell/show_window.h"

namespace orvane::shell {

void on_second_instance(const webview::App& app, const std::vector<std::string>& args, const std::string&) {
  show_main_window(app);
  deliver_links(app, args);
}

void handle_window_event(const webview::Window& window, webview::WindowEvent& event) {
  if (event.kind == webview::WindowEvent::Kind::quit_requested) return quit_application(window.app());
  if (event.kind != webview::WindowEvent::Kind::close_requested) return;
  window.hide();
  // Hiding alone does not answer the close request; this flag keeps the window in existence for
  // `show_main_window` to bring back.
  event.prevent_close = true;
}

void handle_run_event(const webview::App& app, webview::RunEvent event) {
  switch (event) {
    case webview::RunEvent::exit:
      localhost::stop_local_host(app);
      break;
    case webview::RunEvent::reopen:
      show_main_window(app);
      break;
    case webview::RunEvent::exit_requested:
    case webview::RunEvent::ready:
      break;
  }
}

webview::LeaveQuestion quit_question() {
  return {.text = "Quit Orvane?",
          .detail = "Changes you made may not be saved.",
          .leave_label = "Quit",
          .stay_label = "Cancel",
          .page_limit = std::chrono::seconds(2)};
}

void after_leave_question(const webview::App& app, std::function<void()> then) {
  std::optional<webview::Window> window = app.window(std::string(manifest::kMainWindow));
  // No page to lose, or no loop left to ask it from: nothing to wait for.
  if (!window) return then();
  // The answer callback and the fallback below both need `then`, so they share ownership of it;
  // moving it into the callback would leave the fallback an empty function.
  auto shared_then = std::make_shared<std::function<void()>>(std::move(then));
  bool asked = window->ask_to_leave(quit_question(), [shared_then](bool leave) {
    if (leave) (*shared_then)();
  });
  if (!asked) (*shared_then)();
}

void quit_application(const webview::App& app) {
  after_leave_question(app, [app] { exit_application(app); });
}

void exit_application(const webview::App& app) {
  if (app.exit(0)) return;
  // The loop no longer takes requests: no exit event will come, so tear down here.
  app.cleanup_and_exit_now(0);
}

}  // namespace orvane::shell
