#pragma once
// Where the compiled-in assets live as the page sees them: "orvane://localhost/...".
#include <string_view>

namespace orvane::manifest {

/// The custom scheme under which the webview serves the compiled-in assets.
inline constexpr std::string_view kAssetScheme = "orvane";
/// The host name of every compiled-in asset's address.
inline constexpr std::string_view kAssetHost = "localhost";
/// The origin of every page served from the compiled-in assets.
inline constexpr std::string_view kAssetOrigin = "orvane://localhost";

}  // namespace orvane::manifest
