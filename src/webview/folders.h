#pragma once
// Where a backend finds the application's folders when it has no toolkit of its own to ask.
#include <optional>
#include <string>

#include "base/result.h"

namespace orvane::webview {

/// The per-user data folder for `identifier`: "$XDG_DATA_HOME/<identifier>", or
/// "$HOME/.local/share/<identifier>" when XDG_DATA_HOME is unset or not absolute.
Result<std::string> user_data_dir_for(const std::string& identifier);

/// The bundle's resource folder: "Resources" beside the folder that holds the executable
/// (the bundle's Contents/Resources), when it exists.
std::optional<std::string> bundle_resource_dir();

}  // namespace orvane::webview
