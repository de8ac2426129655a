#pragma once
// Serves the compiled-in assets to the window through the asset protocol.
#include <string>

#include "base/result.h"
#include "manifest/csp.h"
#include "os/entropy.h"
#include "webview/types.h"

namespace orvane::manifest {

/// Answers one request by its path alone: a query or fragment is ignored, and "" or "/" is
/// "/index.html". The file is decompressed afresh; the response has status 200, the asset
/// origin as "Access-Control-Allow-Origin" and a content type by extension. An HTML page also
/// carries the manifest's "Content-Security-Policy", completed with fresh nonces for its
/// placeholders and with its script hashes.
///
/// A path with no asset gets a plain-text 404 response. Fails when `nonces` cannot supply a
/// nonce (the page is then not served at all) or when a compiled-in file does not decompress.
Result<webview::AssetResponse> serve_asset(const std::string& path, const NonceSource& nonces = os::random_u64);

}  // namespace orvane::manifest
