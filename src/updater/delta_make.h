#pragma once
// Making a delta from an old bundle to a new one; the release tool's side.
#include <string>

#include "base/result.h"

namespace orvane::updater {

struct DeltaSettings {
  std::string from_version;
  std::string to_version;
  /// zstd's level for patches and new files.
  int level = 12;
};

/// Writes to `out` the delta that builds `new_bundle` from `old_bundle`.
Status make_delta(const std::string& old_bundle, const std::string& new_bundle, const std::string& out,
                  const DeltaSettings& settings);

}  // namespace orvane::updater
