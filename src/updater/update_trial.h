#pragma once
// An installed update stays on trial until the new version proves that it starts: the
// bundle it replaced is kept beside the data, and a record says which versions are at
// stake. Whoever sees the proof (the new version handing its window to a healthy local
// host, or the watcher of its first start after the proving time) closes the trial; the
// watcher puts the kept bundle back when the new version ends before that.
#include <optional>
#include <string>

#include "base/result.h"

namespace orvane::updater {

struct UpdateTrial {
  /// The installed release, as the feed named it.
  std::string version;
  /// The release it replaced, kept until the trial ends.
  std::string previous_version;
  /// The path both bundles take turns at.
  std::string bundle;
  /// Set by the watcher once it has seen the new version end before its proof, before it
  /// puts the previous bundle back: how the new version ended.
  std::optional<std::string> did_not_start;
};

/// Writes the record whole or not at all (a temporary file and a rename).
Status write_update_trial(const std::string& data_dir, const UpdateTrial& trial);

/// The record, or nothing when there is none or it cannot be read.
std::optional<UpdateTrial> read_update_trial(const std::string& data_dir);

/// Ends the trial of `version` as proven: the record goes first, then the kept bundle.
/// Nothing happens when no trial of that version is open.
void confirm_update_started(const std::string& data_dir, const std::string& version);

/// Drops the record and the kept bundle, as an installation does when it fails after it
/// opened its trial.
void abandon_update_trial(const std::string& data_dir);

/// "update to {version} did not start ({status}); back on {previous version}"
std::string did_not_start_line(const UpdateTrial& trial, const std::string& status);

/// The rest of a rollback once the previous bundle is back at its path: the failed
/// release is recorded, "updates.log" gets its line, the record goes. The kept bundle,
/// which now holds the failed release, stays for the caller to remove.
void finish_rollback(const std::string& data_dir, const UpdateTrial& trial);

/// At start-up, before anything reads the bundle: settles whatever a killed installation,
/// watcher or rollback left, as seen from the version that is starting. A trial of the
/// running version stays open; one of the version it replaced means the swap never
/// happened or was undone (a rollback is finished); anything else is dropped.
void settle_update_trial(const std::string& data_dir, const std::string& running_version);

/// The last release that did not start, if any.
std::optional<std::string> failed_release(const std::string& data_dir);

}  // namespace orvane::updater
