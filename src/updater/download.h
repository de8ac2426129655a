#pragma once
#include <string>

#include "base/result.h"

namespace orvane::updater {

/// Fetches the archive into a freshly emptied "update-staging" with `curl` and verifies it
/// against `signature` (Base64 of a minisign signature text) with the built-in public key.
/// Gives the archive's path, or the failure text of the step that failed.
Result<std::string> download_update(const std::string& data_dir, const std::string& url,
                                    const std::string& signature, const std::string& curl);

/// "update-staging" in the data folder.
std::string staging_dir(const std::string& data_dir);

}  // namespace orvane::updater
