#pragma once
// The application's manifest: the identity and policy the program is built with. Nothing in
// it is read at run time.
#include <string_view>

#include "manifest/asset_origin.h"
#include "manifest/build_settings.h"
#include "webview/types.h"

namespace orvane::manifest {

inline constexpr std::string_view kProductName = "Orvane";
/// Reverse-domain identifier; also the name of the application-data folder and the
/// identifier an update's bundle must carry.
inline constexpr std::string_view kIdentifier = "app.orvane.desktop";
/// The scheme of the links that open something in the application, such as
/// "app.orvane.desktop://open/doc/42": the identifier itself, in the reverse-domain form
/// that private schemes take, so it names this application alone and cannot be taken for
/// the asset scheme "orvane", which serves the launch screen inside the window only.
inline constexpr std::string_view kLinkScheme = kIdentifier;
/// The label of the one window.
inline constexpr std::string_view kMainWindow = "main";

/// The policy of every page served from the compiled-in assets, before the asset server adds
/// each response's nonces and script hashes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self' http://localhost:* http://127.0.0.1:*; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";

/// The host names under which the local host serves its pages, written exactly so: the
/// window stays on them, shows itself when one has loaded, and grants their pages the drag
/// commands. Each of those rules adds its own conditions on scheme and port.
bool is_local_host_name(std::string_view host);

/// What the application is built with: identity, version, asset scheme and its server, and
/// the default window icon. The command gate is left empty for the caller to supply.
webview::AppConfig app_config(const BuildSettings& settings);

}  // namespace orvane::manifest
