#pragma once
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "os/executable.h"
#include "os/guardian.h"
#include "os/platform.h"
#include "updater/curl_runner.h"
#include "updater/rollout.h"

namespace orvane::updater {

/// The points of a check after which a killed process leaves its files in a state of their
/// own; each later start must cope with every one of them.
enum class UpdateStep {
  staging_created,
  downloaded,
  verified,
  unpack_folder_created,
  unpacked,
  bundle_checked,
  swapped,
  // Only when the file system cannot exchange: the running bundle's path is recorded, the
  // running bundle moved aside, the new one put in its place.
  swap_recorded,
  moved_aside,
  moved_into_place,
  // The update's trial opened before the swap, and the replaced bundle moved out of the
  // staging folder after it.
  trial_opened,
  previous_kept,
  quarantine_cleared,
  staging_removed,
  ready_written,
};

/// Everything an update check takes from outside itself. The program's entry fills in the
/// build's values; tests point them at their own feed, key, tools or a bundle in a
/// temporary folder.
struct UpdaterConfig {
  /// The running release's version, which the feed's must exceed.
  std::string running_version;
  /// Base64 of each trusted two-line minisign public key; a signature names the one it needs.
  std::vector<std::string> public_keys;
  /// The feed when ORVANE_UPDATE_URL is not set.
  std::string default_feed_url;
  /// A fixed feed address; unset, ORVANE_UPDATE_URL is read anew at every check.
  std::optional<std::string> feed_url;
  /// Whose build the feed is searched for, and how its absence is worded.
  const os::PlatformProfile* platform = &os::running_platform();
  std::string curl = os::running_platform().curl;
  std::string tar = os::running_platform().tar;
  std::function<Result<std::string>()> executable_path = &os::current_executable_path;
  /// Exchanges the running bundle with the new one in one step.
  std::function<Status(const std::string&, const std::string&)> exchange_paths = os::running_platform().exchange_paths;
  /// The wall clock a release's rollout is read against.
  std::function<WallClock::time_point()> now = [] { return WallClock::now(); };
  /// What this run has already noted in the update log, shared by every copy of the config.
  std::shared_ptr<LoggedOnce> notices = std::make_shared<LoggedOnce>();
  /// Told each step as it completes; tests stop a check there.
  std::function<void(UpdateStep)> step_completed = [](UpdateStep) {};
  /// An archive's transfer that moves no byte for this long ends the check.
  std::chrono::seconds download_stall_limit = kDownloadStallLimit;
  /// Owns curl and tar, so that a check's tools end with the application; unset, they
  /// are children of our own.
  std::shared_ptr<os::Guardian> owner;
  /// Requested, the tool a check runs is ended at once and the check fails; the check
  /// itself sets it from what it is given.
  std::stop_token stop;
};

}  // namespace orvane::updater
