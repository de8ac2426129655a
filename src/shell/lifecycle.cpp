#include "shell/lifecycle.h"

#include "localhost/local_host.h"
#include "shell/show_window.h"

namespace orvane::shell {

void on_second_instance(const webview::App& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}

void handle_window_event(const webview::Window& window, webview::WindowEvent& event) {
  if (event.kind == webview::WindowEvent::Kind::quit_requested) return exit_application(window.app());
  if (event.kind != webview::WindowEvent::Kind::close_requested) return;
  window.hide();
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

void exit_application(const webview::App& app) {
  if (app.exit(0)) return;
  // The loop no longer takes requests: no exit event will come, so tear down here.
  app.cleanup_and_exit_now(0);
}

}  // namespace orvane::shell
