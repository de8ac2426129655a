#pragma once
#include <string>

#include "base/result.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Unpacks the verified archive in the staging folder, checks that it holds this
/// application at the feed's version, swaps it in place of the running bundle with two
/// renames (moving the old one back when the second fails), removes the staging folder and
/// writes "update-ready.json".
Status install_update(const std::string& data_dir, const std::string& archive_path, const std::string& version,
                      const UpdaterConfig& config);

}  // namespace orvane::updater
