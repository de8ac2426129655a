#pragma once
// The delta side of an update check: a release's delta from the running version, when the
// feed offers one, turned into the new bundle; the full archive remains the way when not.
#include <optional>
#include <string>

#include "base/json_value.h"
#include "updater/updater_config.h"

namespace orvane::updater {

/// Looks in the build's "deltas" for the running version's delta; when there is one,
/// downloads it into a check folder of its own, verifies its signature and builds the new
/// bundle in that folder's "unpacked" from the running bundle. Gives that check folder, or
/// nothing: no delta for this version, or a failure, which goes to the update log as one
/// line naming its reason (the check then fetches the full archive).
std::optional<std::string> bundle_from_delta(const std::string& data_dir, const json::Value& build,
                                             const UpdaterConfig& config);

}  // namespace orvane::updater
