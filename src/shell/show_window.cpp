#include "shell/show_window.h"

#include "manifest/manifest.h"

namespace orvane::shell {

void show_main_window(const webview::App& app) {
  auto window = app.window(std::string(manifest::kMainWindow));
  if (!window) return;
  // Focus acts only on a visible window that is not minimised, so the order matters; the
  // main thread carries the three requests out in the order they were posted.
  window->show();
  window->unminimize();
  window->set_focus();
}

}  // namespace orvane::shell
