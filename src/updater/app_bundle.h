#pragma once
// Application bundles, recognised by name alone.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::updater {

/// True when the part after the last "." is exactly "app" and something comes before that dot.
bool has_app_extension(std::string_view name);

/// The nearest of `path` and its ancestors whose name has the extension "app"; links are not
/// resolved and nothing is looked up on disk.
std::optional<std::string> find_app_bundle(const std::string& path);

/// The first entry of `folder`, in listing order, whose name has the extension "app"; the
/// entry need not be a folder. A folder that cannot be listed gives the system error's text.
Result<std::optional<std::string>> first_app_in_folder(const std::string& folder);

}  // namespace orvane::updater
