#include "manifest/permissions.h"

#include <algorithm>

#include "base/url_parser.h"
#include "manifest/manifest.h"
#include "webview/command_refusal.h"

namespace orvane::manifest {
namespace {

enum class PageKind { compiled_in, local_host, other };

// Pages are told apart by scheme and host only: the compiled-in assets by their custom
// scheme, the local host's pages by plain HTTP on a loopback name at any port. HTTPS and
// every other host, the IPv6 loopback among them, get nothing.
PageKind classify(const std::string& page_url) {
  Result<url::Url> page = url::parse(page_url);
  if (!page || !page->host) return PageKind::other;
  if (page->scheme == kAssetScheme && *page->host == kAssetHost && !page->port) return PageKind::compiled_in;
  if (page->scheme == "http" && is_local_host_name(*page->host)) return PageKind::local_host;
  return PageKind::other;
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

}  // namespace

Status check_command(const std::string& window_label, const std::string& page_url, const std::string& command) {
  if (window_label == kMainWindow) {
    switch (classify(page_url)) {
      case PageKind::compiled_in:
        if (contains(kBaseGrantCommands, command) || contains(kDragGrantCommands, command)) return ok();
        break;
      case PageKind::local_host:
        if (contains(kDragGrantCommands, command)) return ok();
        break;
      case PageKind::other:
        break;
    }
  }
  return failure(webview::refusal_text(command));
}

}  // namespace orvane::manifest
