#include "manifest/manifest.h"

#include "manifest/asset_server.h"
#include "manifest/assets.h"
#include "manifest/build_settings.h"

namespace orvane::manifest {

webview::AppConfig app_config() {
  webview::AppConfig config;
  config.identifier = IDENTIFIER;
  config.product_name = PRODUCT_NAME;
  config.version = settings::version();
  config.asset_scheme = ASSET_SCHEME;
  config.asset_handler = [](const std::string& path) { return serve_asset(path); };
  config.default_window_icon =
      webview::Image{.width = WINDOW_ICON_SIZE, .height = WINDOW_ICON_SIZE, .rgba = window_icon_rgba()};
  return config;
}

}  // namespace orvane::manifest
