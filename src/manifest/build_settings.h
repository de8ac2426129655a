#pragma once
// Values fixed when the program is built. The program's entry fills them in from the build's
// settings and hands them down; nothing below reads a build setting of its own.
#include <chrono>
#include <string>
#include <vector>

namespace orvane::manifest {

struct BuildSettings {
  /// The one version string of the build, as "0.2.4".
  std::string version;
  /// Base64 of each trusted two-line minisign public key.
  std::vector<std::string> updater_public_keys;
  /// The release feed used when ORVANE_UPDATE_URL is not set.
  std::string default_feed_url;
  /// The source tree the program was built from; its apps/daemon/start.mjs is the local host
  /// when the bundle carries no runtime.
  std::string source_root;
  /// Off for installs that the system's package manager updates: no check runs and the
  /// tray offers none.
  bool self_update = true;
  /// The web engine's inspector, offered in the page's context menu of developers' builds.
  bool developer_tools = false;
  /// From start-up to the first background check.
  std::chrono::nanoseconds first_update_check_delay = std::chrono::seconds(8);
};

}  // namespace orvane::manifest
