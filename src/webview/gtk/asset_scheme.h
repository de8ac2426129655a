#pragma once
// The custom scheme that serves the compiled-in assets to the web views, under the host
// "localhost".
#include <webkit2/webkit2.h>

#include <string>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// Registers `scheme` on `context`, secure and CORS-enabled so that a policy's 'self' covers
/// it, answering each request with `handler`. Both must outlive the context's web views.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, const AssetHandler* handler);

}  // namespace orvane::webview::gtk
