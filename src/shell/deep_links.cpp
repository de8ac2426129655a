/*
 * Picks links of the application's scheme out of launch arguments and hands them to the product's
 * page as script events. `deliver_links` filters the arguments and passes the links to
 * `DeepLinks::deliver`, which runs the scripts at once or queues the links in `waiting_`.
 * `on_page_load` keeps `product_page_shown_` current and empties that queue, so it has to see the
 * window's load events.
 */
#include "shell/deep_links.h"

#include <optional>
#include <utility>

#include "base/json_writer.h"
#include "base/url_parser.h"
#include "manifest/manifest.h"

namespace orvane::shell {

namespace {

// The scheme test keeps out the launch screen, which is also served under `localhost` but through
// the asset scheme.
bool is_product_page(const std::string& url) {
  Result<url::Url> parsed = url::parse(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && parsed->host &&
         manifest::is_local_host_name(*parsed->host);
}

void hand_over(const webview::Window& window, const std::vector<std::string>& links) {
  for (const std::string& link : links) window.eval(link_event_script(link));
}

}  // namespace

std::vector<std::string> links_in_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (size_t index = 1; index < args.size(); ++index) {
    if (args[index].size() > kLongestLink) continue;
    Result<url::Url> parsed = url::parse(args[index]);
    if (parsed && parsed->scheme == manifest::kLinkScheme) links.push_back(parsed->serialize());
  }
  return links;
}

std::string link_event_script(const std::string& link) {
  // Serialised links are ASCII, so quoting cannot fail; the text reaches the page as data.
  std::string quoted = MUST(json::quote(link));
  return std::string("window.dispatchEvent(new CustomEvent(\"") + kLinkEvent + "\", {detail: {url: " + quoted + "}}));";
}

void DeepLinks::deliver(const webview::App& app, std::vector<std::string> links) {
  std::optional<webview::Window> window = app.window(std::string(manifest::kMainWindow));
  if (window && product_page_shown_) return hand_over(*window, links);
  waiting_.insert(waiting_.end(), links.begin(), links.end());
}

void DeepLinks::on_page_load(const webview::Window& window, webview::PageLoadEvent event, const std::string& url) {
  // Any event other than `finished` clears the flag, so links delivered in the middle of a
  // navigation wait for the next product page.
  product_page_shown_ = event == webview::PageLoadEvent::finished && is_product_page(url);
  // The exchange empties the queue, so a reload does not hand the same links over again.
  if (product_page_shown_) hand_over(window, std::exchange(waiting_, {}));
}

void deliver_links(const webview::App& app, DeepLinks& deep_links, const std::vector<std::string>& args) {
  std::vector<std::string> links = links_in_arguments(args);
  if (links.empty()) return;
  deep_links.deliver(app, std::move(links));
}

}  // namespace orvane::shell
