#pragma once
// The update check: feed, version comparison, download, verification and installation.
#include <functional>
#include <string>
#include <string_view>

#include "updater/updater_tools.h"

namespace orvane::updater {

/// Called after a successful installation with the feed's version, before the result.
using OnInstalled = std::function<void(const std::string& version)>;

/// Runs one whole check and gives one of "Restart to update to {version}", "Orvane {version}
/// is up to date" or "Could not check. Try again later"; a failure's text goes to
/// "updates.log". Checks wait for each other: they share the staging folder.
std::string check_for_update(const std::string& data_dir, const UpdaterTools& tools, const OnInstalled& on_installed);

/// Whether a check result reports an installed update.
bool is_restart_result(std::string_view result);

}  // namespace orvane::updater
