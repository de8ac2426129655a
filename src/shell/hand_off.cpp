#include "shell/hand_off.h"

#include "base/url_parser.h"
#include "manifest/asset_origin.h"
#include "manifest/manifest.h"
#include "os/workers.h"
#include "shell/status_line.h"

namespace orvane::shell {

std::optional<webview::Window> find_main_window(const webview::App& app, const WindowLookup& lookup,
                                                const std::stop_token& stop) {
  // The local host starts before the toolkit, whose own start can take seconds on a busy
  // machine: the lookups count from the end of setup, which creates the window.
  if (!app.wait_for_setup(stop)) return std::nullopt;
  for (int attempt = 1; attempt <= lookup.lookups; ++attempt) {
    if (std::optional<webview::Window> window = app.window(std::string(manifest::kMainWindow))) return window;
    if (attempt < lookup.lookups && !os::sleep_unless_stopped(lookup.pause, stop)) break;
  }
  return std::nullopt;
}

std::string launch_screen_address() { return std::string(manifest::kAssetOrigin) + "/index.html?warm"; }

void HandOff::ready(const std::string& address, const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  std::optional<webview::Window> window = find_main_window(app_, lookup_, stop);
  if (!window || stop.stop_requested()) return;
  Result<url::Url> parsed = url::parse(address);
  if (!parsed) return;
  // Recorded before the window goes there, so the first page already has what is its due.
  origin_.set(*parsed);
  (void)window->navigate(parsed->serialize());
}

void HandOff::failed(const std::string& text, const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  std::optional<webview::Window> window = find_main_window(app_, lookup_, stop);
  if (!window || stop.stop_requested()) return;
  show_launch_status(*window, text);
}

void HandOff::stopped(const localhost::HostStopped& stopped, const std::stop_token& stop) {
  std::optional<webview::Window> window = find_main_window(app_, lookup_, stop);
  if (!window || stop.stop_requested()) return;
  (void)window->navigate(launch_screen_address());
  show_launch_status(*window, stopped.text());
}

}  // namespace orvane::shell
