#pragma once
// Values fixed when the program is built. The product build and the test build link
// different copies of the one file that defines them.
#include <string_view>

namespace orvane::settings {

/// The one version string of the build, as "0.2.4".
std::string_view version();
/// Base64 of the trusted two-line minisign public key.
std::string_view updater_public_key();
/// The release feed used when ORVANE_UPDATE_URL is not set.
std::string_view default_feed_url();
/// The source tree this program was built from; its apps/daemon/start.mjs is the local host
/// when the bundle carries no runtime.
std::string_view source_root();

}  // namespace orvane::settings
