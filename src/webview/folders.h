#pragma once
// Where a backend finds the application's folders; every backend follows these rules rather
// than its toolkit's own, so the app finds its data in one place whichever runs it.
#include <optional>
#include <string>

#include "base/result.h"

namespace orvane::webview {

/// The per-user data folder for `identifier`, the one rule of every backend:
/// "$XDG_DATA_HOME/<identifier>", or "$HOME/.local/share/<identifier>" when XDG_DATA_HOME
/// is unset or not absolute.
Result<std::string> user_data_dir_for(const std::string& identifier);
/// The same rule over the two variables' values, each null when unset.
Result<std::string> user_data_dir_from(const char* data_home, const char* home, const std::string& identifier);

/// Removes each of the per-user folder variables (XDG_DATA_HOME, XDG_CONFIG_HOME,
/// XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR) whose value is not an absolute path, as
/// the rule above ignores it, so libraries that read them find the same folders as the app,
/// and so do its children. Changes the environment: only before any other thread starts.
void forget_relative_folder_variables();

/// The bundle's resource folder: "Resources" beside the folder that holds the executable
/// (the bundle's Contents/Resources), when it exists.
std::optional<std::string> bundle_resource_dir();

}  // namespace orvane::webview
