/*
 * Builds the webview configuration from compile-time constants and the build settings, and decides
 * which host names count as local.
 */
#include "manifest/manifest.h"

#include "manifest/asset_server.h"
#include "manifest/assets.h"

namespace orvane::manifest {

bool is_local_host_name(std::string_view host) { return host == "localhost" || host == "127.0.0.1"; }

webview::AppConfig app_config(const BuildSettings& settings) {
  webview::AppConfig config;
  config.identifier = kIdentifier;
  config.product_name = kProductName;
  config.version = settings.version;
  config.developer_tools = settings.developer_tools;
  config.asset_scheme = kAssetScheme;
  config.asset_handler = [](const std::string& path) { return serve_asset(path); };
  config.default_window_icon =
      webview::Image{.width = kWindowIconSize, .height = kWindowIconSize, .rgba = window_icon_rgba()};
  return config;
}

}  // namespace orvane::manifest
