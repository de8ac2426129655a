#pragma once
#include <string>

#include "base/result.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Unpacks the verified archive in the check's own staging folder (the archive's), checks
/// that it holds this application at a version newer than the running one, exchanges it
/// with the running bundle in one step (or, where the file system cannot, with two renames,
/// moving the old one back when the second fails), removes the check's folder and writes
/// "update-ready.json".
Status install_update(const std::string& data_dir, const std::string& archive_path, const std::string& version,
                      const UpdaterConfig& config);

/// The same from the point where the new bundle stands in the check folder's "unpacked",
/// however it got there.
Status install_unpacked_update(const std::string& data_dir, const std::string& folder, const std::string& version,
                               const UpdaterConfig& config);

}  // namespace orvane::updater
