#pragma once
// The platform's tools and the argument vectors they take. Both profiles are data, so
// both can be tested here; the build selects the running platform's.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvane::os {

struct ToolCall {
  std::string program;
  std::vector<std::string> args;
};

struct PlatformProfile {
  /// The key of this platform's build in the release feed.
  std::string feed_platform_key;
  /// What an update check reports when the feed has no build under that key, in the
  /// platform's own word for the machine.
  std::string no_build_text;
  std::string tar;
  std::string curl;
  /// Copies a file, cloning it where the file system allows.
  ToolCall (*copy_file)(const std::string& from, const std::string& to);
  /// Opens an address in the user's own applications.
  ToolCall (*open_external)(const std::string& address);
  /// Starts the bundle anew once this process has gone: "/bin/sh" "-c" script "sh" bundle pid.
  ToolCall (*relaunch)(const std::string& bundle, int old_pid);
  /// Clears the download quarantine from a bundle; none where no such attribute exists.
  std::optional<ToolCall> (*clear_quarantine)(const std::string& bundle);
  /// Exchanges two entries of one file system in one step (see os/exchange.h).
  Status (*exchange_paths)(const std::string& a, const std::string& b);
};

const PlatformProfile& macos_profile();
const PlatformProfile& linux_profile();
/// The profile of the platform this program was built for.
const PlatformProfile& running_platform();

}  // namespace orvane::os
