#pragma once
// Room for an update, checked before the download and again before the unpack, so a disk
// too full for it is told in the log rather than filled to its last byte.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Fails with "not enough free space for the update ({free} MB free, {needed} MB needed)"
/// when the data folder's file system, or the running bundle's (when there is one), has
/// fewer than `needed` bytes free. Free megabytes are rounded down, needed ones up.
Status check_free_space(const std::string& data_dir, const std::optional<std::string>& bundle, uint64_t needed);

/// Before the download: the archive (`archive_size` from the feed when it names one, else
/// as the server announces it, else not counted), its unpacked bundle (as large as the
/// running one, the best guess before the archive is here) and the running bundle, which
/// is kept until the new one has started.
Status check_space_before_download(const std::string& data_dir, const std::string& url,
                                   std::optional<uint64_t> archive_size, const UpdaterConfig& config);

/// Before the unpack, the archive being on disk: what its listing says unpacking writes,
/// and the running bundle. An archive that would fill the disk fails here, before tar
/// writes anything.
Status check_space_before_unpack(const std::string& data_dir, const std::string& archive, const UpdaterConfig& config);

/// Before a delta builds the new bundle: `bundle_bytes`, what the delta's list says the new
/// bundle takes, and the running bundle.
Status check_space_before_build(const std::string& data_dir, uint64_t bundle_bytes, const UpdaterConfig& config);

}  // namespace orvane::updater
