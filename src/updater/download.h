#pragma once
#include <string>

#include "base/result.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Fetches the archive with the config's curl into a new folder of this check's own in
/// "update-staging" and verifies it against `signature` (Base64 of a minisign signature
/// text) with the config's public key. Gives the archive's path, or the failure of the step
/// that failed.
Result<std::string> download_update(const std::string& data_dir, const std::string& url,
                                    const std::string& signature, const UpdaterConfig& config);

}  // namespace orvane::updater
