#pragma once
// The custom scheme that serves the compiled-in assets to the web views, under the host
// "localhost".
#include <webkit2/webkit2.h>

#include <string>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// Routes the requests of `scheme` on `context` to `handler` while it lives. WebKit takes a
/// scheme once per context, and the default context lasts as long as the process, so the
/// scheme is registered (secure and CORS-enabled, so that a policy's 'self' covers it) the
/// first time it is asked for and stays; each request goes to the handler routed at that
/// moment, and with none routed it fails. The latest route of a scheme wins. Main thread only.
class AssetSchemeRoute {
 public:
  AssetSchemeRoute(WebKitWebContext* context, std::string scheme, const AssetHandler* handler);
  AssetSchemeRoute(const AssetSchemeRoute&) = delete;
  AssetSchemeRoute& operator=(const AssetSchemeRoute&) = delete;
  ~AssetSchemeRoute();

 private:
  WebKitWebContext* context_;
  std::string scheme_;
  const AssetHandler* handler_;
};

}  // namespace orvane::webview::gtk
