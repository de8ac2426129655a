#pragma once
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "os/executable.h"
#include "os/guardian.h"
#include "os/platform.h"

namespace orvane::updater {

/// Everything an update check takes from outside itself. The program's entry fills in the
/// build's values; tests point them at their own feed, key, tools or a bundle in a
/// temporary folder.
struct UpdaterConfig {
  /// The running release's version, which the feed's must exceed.
  std::string running_version;
  /// Base64 of the trusted two-line minisign public key.
  std::string public_key;
  /// The feed when ORVANE_UPDATE_URL is not set.
  std::string default_feed_url;
  /// A fixed feed address; unset, ORVANE_UPDATE_URL is read anew at every check.
  std::optional<std::string> feed_url;
  std::string curl = os::running_platform().curl;
  std::string tar = os::running_platform().tar;
  std::function<Result<std::string>()> executable_path = &os::current_executable_path;
  /// Owns curl and tar, so that a check's tools end with the application; unset, they
  /// are children of our own.
  std::shared_ptr<os::Guardian> owner;
};

}  // namespace orvane::updater
