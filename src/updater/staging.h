#pragma once
// The updater's staging folder, "update-staging": one folder of its own per check, so a
// tool left running by a killed check can never write into a later check's files.
#include <string>

#include "base/result.h"

namespace orvane::updater {

/// Creates a new, empty folder for one check inside "update-staging".
Result<std::string> create_check_folder(const std::string& data_dir);

/// Records in a check's folder the path of the bundle about to be moved aside, before an
/// installation that cannot exchange the bundles in one step; written whole or not at all.
Status record_swap_target(const std::string& check_folder, const std::string& bundle);

/// Drops that record once the bundle's path holds a whole bundle again.
void drop_swap_record(const std::string& check_folder);

/// Puts a whole bundle back where an installation left none (the new one when it is
/// there, else the old one), moves a replaced bundle that an open trial still needs to its
/// kept place, then removes "update-staging" with everything in it. Run at start-up,
/// before anything else, and after every check.
void recover_update_staging(const std::string& data_dir);

}  // namespace orvane::updater
