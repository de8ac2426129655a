#include "localhost/hand_off.h"

#include "base/url.h"
#include "localhost/status_line.h"
#include "os/clock.h"

namespace orvane::localhost {
namespace {

std::optional<webview::Window> find_main_window(const webview::App& app, const HandOffTimings& timings) {
  for (int lookup = 1; lookup <= timings.window_lookups; ++lookup) {
    if (std::optional<webview::Window> window = app.window("main")) return window;
    if (lookup < timings.window_lookups) os::sleep_full(timings.lookup_pause);
  }
  return std::nullopt;
}

}  // namespace

void hand_off(const webview::App& app, const Result<std::string>& outcome, const HandOffTimings& timings) {
  std::optional<webview::Window> window = find_main_window(app, timings);
  if (!window) return;
  if (!outcome) {
    show_launch_status(*window, outcome.error());
    return;
  }
  Result<url::Url> address = url::parse(*outcome);
  if (!address) return;
  (void)window->navigate(address->serialize());
}

}  // namespace orvane::localhost
