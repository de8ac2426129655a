#pragma once
// Links of the application's own scheme given on the command line, at the first launch or a
// later one, handed to the product's page as a DOM event once that page has loaded.
#include <string>
#include <vector>

#include "webview/app.h"

namespace orvane::shell {

/// The event the product's page receives on `window` for each link, with the link in
/// `event.detail.url`.
inline constexpr const char* kLinkEvent = "orvane-desktop-link";
/// A longer argument is not taken for a link.
inline constexpr size_t kLongestLink = 8192;

/// The arguments after the program's own name that are links of the application's scheme,
/// serialised, in order.
std::vector<std::string> links_in_arguments(const std::vector<std::string>& args);

/// The script that hands `link` to the page as a `kLinkEvent` CustomEvent.
std::string link_event_script(const std::string& link);

/// Application-wide state: the links waiting for the product's page, and whether it is
/// the page shown now. Main thread only.
class DeepLinks {
 public:
  /// Hands the links to the page now when the product's page is shown, else keeps them
  /// for its next load.
  void deliver(const webview::App& app, std::vector<std::string> links);
  /// Follows the window's loads: a finished load of the local host's page receives the
  /// links kept; any other load keeps them waiting.
  void on_page_load(const webview::Window& window, webview::PageLoadEvent event, const std::string& url);

 private:
  std::vector<std::string> waiting_;
  bool product_page_shown_ = false;
};

/// Delivers the links among `args`, a launch's arguments with the program's name first.
/// Main thread only.
void deliver_links(const webview::App& app, const std::vector<std::string>& args);

}  // namespace orvane::shell
