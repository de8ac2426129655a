#pragma once
// The application's manifest: the identity and policy the program is built with. Nothing in
// it is read at run time.
#include <string_view>

#include "manifest/asset_origin.h"
#include "webview/types.h"

namespace orvane::manifest {

inline constexpr std::string_view PRODUCT_NAME = "Orvane";
/// Reverse-domain identifier; also the name of the application-data folder.
inline constexpr std::string_view IDENTIFIER = "app.orvane.desktop";
inline constexpr std::string_view DESCRIPTION = "Collaborative writing on your Mac";
inline constexpr std::string_view PACKAGE_NAME = "orvane-desktop";


/// The policy of every page served from the compiled-in assets, before the asset server adds
/// each response's nonces and script hashes.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; connect-src 'self' http://localhost:* http://127.0.0.1:*; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";

/// What the application is built with: identity, asset scheme and its server, and the default
/// window icon. The command gate is left empty for the caller to supply.
webview::AppConfig app_config();

}  // namespace orvane::manifest
