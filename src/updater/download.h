#pragma once
#include <string>

#include "base/result.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Fetches the archive with the config's curl and verifies it against `signature` (Base64
/// of a minisign signature text) with the config's public key. The transfer has no time
/// limit but ends when it stalls; what it fetched stays in "update-download", and a later
/// check of the same url and signature fetches only the rest (or all of it again from a
/// server that cannot send a part). The whole archive is moved into a new folder of this
/// check's own in "update-staging" before it is verified. Gives the archive's path, or the
/// failure of the step that failed.
Result<std::string> download_update(const std::string& data_dir, const std::string& url, const std::string& signature,
                                    const UpdaterConfig& config);

/// Drops a partly fetched archive: the feed no longer offers a newer release.
void discard_partial_download(const std::string& data_dir);

}  // namespace orvane::updater
