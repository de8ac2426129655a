#pragma once
// The update check: feed, version comparison, download, verification and installation.
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "updater/updater_config.h"

namespace orvane::updater {

/// How one check ended.
struct CheckOutcome {
  enum class Kind { installed, up_to_date, failed };
  Kind kind = Kind::failed;
  /// For `installed`: the feed's version, now in place.
  std::string version;
};

/// Called after a successful installation with the feed's version, before the outcome.
using OnInstalled = std::function<void(const std::string& version)>;

/// Runs one whole check; a failure's text goes to "updates.log". The caller keeps two checks
/// of one data folder from running at once: they share the staging folder. A `stop`
/// requested meanwhile ends the tool the check runs (curl, tar) at once; the check then
/// fails without a line in the log. A release whose rollout has not reached this install
/// yet is reported up to date, unless a person asked.
CheckOutcome check_for_update(const std::string& data_dir, const UpdaterConfig& config, const OnInstalled& on_installed,
                              const std::stop_token& stop = {}, CheckTrigger trigger = CheckTrigger::scheduled);

/// What the tray shows for an outcome: "Restart to update to {version}", "Orvane {running}
/// is up to date" or "Could not check. Try again later".
std::string check_outcome_text(const CheckOutcome& outcome, std::string_view running_version);

}  // namespace orvane::updater
