#pragma once
#include <functional>
#include <string>

#include "updater/entry_points.h"

namespace orvane::updater {

/// The background loop around `check`: waits, then checks until "update-ready.json"
/// exists in the data folder or a check installs an update.
void run_background_checks(const std::string& data_dir, const BackgroundTimings& timings,
                           const std::function<std::string()>& check);

}  // namespace orvane::updater
