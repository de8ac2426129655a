/*
 * Builds the window "main" and decides how it starts and when it is shown. `choose_launch_mode`
 * picks the launch page, `main_window_spec` gives the fixed settings, and `create_main_window`
 * adds what depends on the running application before creating the window. Two paths then show it:
 * `on_page_loaded` after a finished local page, and `delayed_show` after a delay, so a page that
 * never loads does not leave it hidden.
 */
#include "shell/main_window.h"

#include "base/url_parser.h"
#include "localhost/resources.h"
#include "manifest/data_folder.h"
#include "manifest/manifest.h"
#include "os/executable.h"
#include "os/files.h"
#include "os/workers.h"
#include "shell/navigation_guard.h"
#include "shell/show_window.h"

namespace orvane::shell {

std::string launch_page(LaunchMode mode) { return mode == LaunchMode::warm ? "index.html?warm" : "index.html"; }

// Cold needs proof: a shipped identity that was read and that the recorded one does not match.
// With no resource folder or an unreadable shipped identity there is nothing to compare, so the
// answer is warm.
LaunchMode choose_launch_mode(const Result<std::string>& resources_dir, const std::string& data_dir) {
  if (!resources_dir) return LaunchMode::warm;
  auto shipped = localhost::read_identity(manifest::ResourceFolder(*resources_dir).runtime_identity());
  if (!shipped) return LaunchMode::warm;
  std::string recorded = manifest::DataFolder(data_dir).runtime_identity();
  return localhost::identity_is_current(recorded, *shipped) ? LaunchMode::warm : LaunchMode::cold;
}

LaunchMode choose_launch_mode(const webview::App& app, const std::string& data_dir) {
  return choose_launch_mode(localhost::resolve_resources_dir(app.resource_dir(), os::current_executable_path()),
                            data_dir);
}

webview::WindowSpec main_window_spec(LaunchMode mode) {
  webview::WindowSpec spec;
  spec.label = manifest::kMainWindow;
  spec.page = launch_page(mode);
  spec.title = "Orvane";
  spec.width = 1280;
  spec.height = 850;
  spec.min_width = 760;
  spec.min_height = 600;
  // The launch screen's own page colour, so nothing flashes while it loads.
  spec.background = {251, 250, 247, 255};
  // The lambda is needed because `guard_navigation` takes a second parameter, whose default opener
  // applies only in a direct call.
  spec.on_navigation = [](const std::string& target) { return guard_navigation(target); };
  spec.on_page_load = on_page_loaded;
  return spec;
}

Status create_main_window(const webview::App& app, LaunchMode mode, const localhost::HostOrigin& host_origin,
                          DeepLinks& deep_links) {
  app.check_main_thread();
  webview::WindowSpec spec = main_window_spec(mode);
  // Without a data folder the window is still created; the zoom and state files just stay unset.
  if (Result<std::string> data_dir = app.app_data_dir()) {
    const manifest::DataFolder data(*data_dir);
    spec.page_zoom_file = data.page_zoom();
    spec.state_file = data.window_state();
  }
  // This callback and the next hold references, so `host_origin` and `deep_links` must outlive the
  // window's use of them.
  spec.may_notify = [&host_origin](const std::string& origin) { return host_origin.is(origin); };
  // This replaces the handler set by `main_window_spec`, hence the explicit call to
  // `on_page_loaded`. `deep_links` gets events of every kind, since it must also notice when the
  // product's page is left.
  spec.on_page_load = [&deep_links](const webview::Window& window, webview::PageLoadEvent event,
                                    const std::string& url) {
    deep_links.on_page_load(window, event, url);
    on_page_loaded(window, event, url);
  };
  return app.create_window(spec);
}

void on_page_loaded(const webview::Window& window, webview::PageLoadEvent event, const std::string& url) {
  if (event != webview::PageLoadEvent::finished) return;
  auto parsed = url::parse(url);
  if (!parsed || !parsed->host) return;
  // Scheme and port are not looked at: the compiled-in screen is served under "localhost"
  // and the local host's interface under "localhost" or "127.0.0.1".
  if (manifest::is_local_host_name(*parsed->host)) show_main_window(window.app());
}

void delayed_show(const webview::WeakApp& weak, std::chrono::nanoseconds delay, const std::stop_token& stop) {
  if (!os::sleep_unless_stopped(delay, stop)) return;
  // The weak handle does not keep the application alive during the sleep; if it is gone by now,
  // nothing is shown.
  if (auto app = weak.lock()) show_main_window(*app);
}

}  // namespace orvane::shell
