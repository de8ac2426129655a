#pragma once
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "os/executable.h"
#include "os/platform.h"

namespace orvane::updater {

/// What an update check takes from outside itself. The defaults are the program's own;
/// tests point them at their own feed, tool stand-ins or a bundle in a temporary folder.
struct UpdaterTools {
  /// The feed address; unset, it is read from the environment at every check.
  std::optional<std::string> feed_url;
  std::string curl = os::running_platform().curl;
  std::string tar = os::running_platform().tar;
  std::function<Result<std::string>()> executable_path = &os::current_executable_path;
};

}  // namespace orvane::updater
