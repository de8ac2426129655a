#pragma once
// Building a new bundle from the running one and a verified delta.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace orvane::updater {

/// Builds `new_bundle` (which must not exist) from `running_bundle` and the delta file at
/// `delta_path`, made from `running_version`. Every file is hashed as it is written and
/// must match the delta's list. The failure names the reason: a running file missing or
/// changed, a patch that does not apply, a file that does not match the list, a damaged
/// delta.
Status apply_delta(const std::string& delta_path, const std::string& running_bundle, const std::string& new_bundle,
                   const std::string& running_version);

/// What building the bundle of the delta at `delta_path` can take on disk at most, by the
/// delta's own list, counted as an unpack's listing is.
Result<uint64_t> delta_bytes_on_disk(const std::string& delta_path);

}  // namespace orvane::updater
