#include "localhost/hand_off.h"

#include "base/url_parser.h"
#include "localhost/host_origin.h"
#include "localhost/status_line.h"
#include "manifest/asset_origin.h"
#include "manifest/manifest.h"
#include "os/workers.h"

namespace orvane::localhost {
namespace {

std::optional<webview::Window> find_main_window(const webview::App& app, const HandOffTimings& timings,
                                                const std::stop_token& stop) {
  // The local host starts before the toolkit, whose own start can take seconds on a busy
  // machine: the lookups count from the end of setup, which creates the window.
  if (!app.wait_for_setup(stop)) return std::nullopt;
  for (int lookup = 1; lookup <= timings.window_lookups; ++lookup) {
    if (std::optional<webview::Window> window = app.window(std::string(manifest::kMainWindow))) return window;
    if (lookup < timings.window_lookups && !os::sleep_unless_stopped(timings.lookup_pause, stop)) break;
  }
  return std::nullopt;
}

}  // namespace

void hand_off(const webview::App& app, const Result<std::string>& outcome, const HandOffTimings& timings,
              const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  std::optional<webview::Window> window = find_main_window(app, timings, stop);
  if (!window || stop.stop_requested()) return;
  if (!outcome) {
    show_launch_status(*window, outcome.error().text());
    return;
  }
  Result<url::Url> address = url::parse(*outcome);
  if (!address) return;
  // Recorded before the window goes there, so the first page already has what is its due.
  if (auto origin = app.try_state<HostOrigin>()) origin->set(*address);
  (void)window->navigate(address->serialize());
}

std::string launch_screen_address() { return std::string(manifest::kAssetOrigin) + "/index.html?warm"; }

void show_launch_screen(const webview::App& app, std::string_view message, const HandOffTimings& timings,
                        const std::stop_token& stop) {
  std::optional<webview::Window> window = find_main_window(app, timings, stop);
  if (!window || stop.stop_requested()) return;
  (void)window->navigate(launch_screen_address());
  show_launch_status(*window, message);
}

}  // namespace orvane::localhost
