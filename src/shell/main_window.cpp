#include "shell/main_window.h"

#include "base/url.h"
#include "localhost/resources.h"
#include "os/clock.h"
#include "os/files.h"
#include "shell/navigation_guard.h"
#include "shell/show_window.h"

namespace orvane::shell {

std::string launch_page(LaunchMode mode) { return mode == LaunchMode::warm ? "index.html?warm" : "index.html"; }

LaunchMode choose_launch_mode(const Result<std::string>& resources_dir, const std::string& data_dir) {
  if (!resources_dir) return LaunchMode::warm;
  auto shipped = localhost::read_identity(os::join_path(*resources_dir, "runtime-id.txt"));
  if (!shipped) return LaunchMode::warm;
  std::string recorded = os::join_path(os::join_path(data_dir, "runtime"), "build-id");
  return localhost::identity_is_current(recorded, *shipped) ? LaunchMode::warm : LaunchMode::cold;
}

LaunchMode choose_launch_mode(const webview::App& app, const std::string& data_dir) {
  return choose_launch_mode(localhost::resolve_resources_dir(app), data_dir);
}

webview::WindowSpec main_window_spec(LaunchMode mode) {
  webview::WindowSpec spec;
  spec.label = "main";
  spec.page = launch_page(mode);
  spec.title = "Orvane";
  spec.width = 1280;
  spec.height = 850;
  spec.min_width = 760;
  spec.min_height = 600;
  // The launch screen's own page colour, so nothing flashes while it loads.
  spec.background = {251, 250, 247, 255};
  spec.on_navigation = [](const std::string& target) { return guard_navigation(target); };
  spec.on_page_load = on_page_loaded;
  return spec;
}

Status create_main_window(const webview::App& app, LaunchMode mode) {
  return app.create_window(main_window_spec(mode));
}

void on_page_loaded(const webview::Window& window, webview::PageLoadEvent event, const std::string& url) {
  if (event != webview::PageLoadEvent::finished) return;
  auto parsed = url::parse(url);
  if (!parsed || !parsed->host) return;
  // Scheme and port are not looked at: the compiled-in screen is served under "localhost"
  // and the local host's interface under "localhost" or "127.0.0.1".
  if (*parsed->host == "localhost" || *parsed->host == "127.0.0.1") show_main_window(window.app());
}

void delayed_show(webview::App app, std::chrono::nanoseconds delay) {
  os::sleep_full(delay);
  show_main_window(app);
}

}  // namespace orvane::shell
