/*
 * Keeps an update's trial as a small JSON record in the data folder, beside a second record naming
 * the last release that failed to start. Both are replaced through a temporary file and a rename,
 * and a missing or malformed one reads as none. A trial ends when it is confirmed, rolled back or
 * abandoned; at start-up settle_update_trial decides from the running version whether it stays
 * open.
 */
#include "updater/update_trial.h"

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "updater/update_log.h"
#include "updater/version_numbers.h"

namespace orvane::updater {
namespace {

std::optional<std::string> string_member(const json::Value& document, std::string_view name) {
  const json::Value* member = document.member(name);
  if (!member || !member->is_string()) return std::nullopt;
  return *member->as_string();
}

Status write_whole(const std::string& path, const std::string& content) {
  // A failed write returns before the rename, so the record already at `path` stays as it was.
  TRY(os::write_file(path + ".tmp", content, 0666));
  return os::rename_path(path + ".tmp", path);
}

void record_failed_release(const std::string& data_dir, const std::string& version) {
  // Replaces the earlier record, so one failed release is remembered at a time; an error here does
  // not stop the rollback.
  auto document = json::write_compact_object({{"version", version}});
  if (document) (void)write_whole(manifest::DataFolder(data_dir).failed_release(), *document);
}

}  // namespace

Status write_update_trial(const std::string& data_dir, const UpdateTrial& trial) {
  std::vector<std::pair<std::string, std::string>> members = {
      {"version", trial.version}, {"previous_version", trial.previous_version}, {"bundle", trial.bundle}};
  // Left out while undecided: the member's presence, not its text, marks the trial as failed.
  if (trial.did_not_start) members.emplace_back("did_not_start", *trial.did_not_start);
  std::string document = TRY(json::write_compact_object(members));
  return write_whole(manifest::DataFolder(data_dir).update_trial(), document);
}

std::optional<UpdateTrial> read_update_trial(const std::string& data_dir) {
  auto text = os::read_regular_file(manifest::DataFolder(data_dir).update_trial(), 64 * 1024);
  if (!text) return std::nullopt;
  auto document = json::parse_or_text(*text);
  if (!document) return std::nullopt;
  auto version = string_member(*document, "version");
  auto previous = string_member(*document, "previous_version");
  auto bundle = string_member(*document, "bundle");
  if (!version || !previous || !bundle) return std::nullopt;
  return UpdateTrial{*version, *previous, *bundle, string_member(*document, "did_not_start")};
}

void confirm_update_started(const std::string& data_dir, const std::string& version) {
  std::optional<UpdateTrial> trial = read_update_trial(data_dir);
  if (!trial || !is_same_release(trial->version, version)) return;
  abandon_update_trial(data_dir);
}

void abandon_update_trial(const std::string& data_dir) {
  // The record goes first: a kill in between leaves a bundle without a trial, which the next
  // settling removes. The other order could leave an open trial with nothing to put back.
  const manifest::DataFolder data(data_dir);
  (void)os::remove_file(data.update_trial());
  (void)os::remove_all(data.previous_bundle());
}

std::string did_not_start_line(const UpdateTrial& trial, const std::string& status) {
  return "update to " + trial.version + " did not start (" + status + "); back on " + trial.previous_version;
}

void finish_rollback(const std::string& data_dir, const UpdateTrial& trial) {
  // The trial's record goes last, so a kill before that lets the next start repeat these steps, at
  // worst logging the line twice.
  record_failed_release(data_dir, trial.version);
  append_update_log_line(data_dir, did_not_start_line(trial, trial.did_not_start.value_or("")));
  (void)os::remove_file(manifest::DataFolder(data_dir).update_trial());
}

void settle_update_trial(const std::string& data_dir, const std::string& running_version) {
  const manifest::DataFolder data(data_dir);
  (void)os::remove_file(data.update_trial() + ".tmp");
  std::optional<UpdateTrial> trial = read_update_trial(data_dir);
  // Say 1.4.0 replaced 1.3.0: a start as 1.4.0 returns here, while one as 1.3.0 goes on and
  // finishes a rollback only if did_not_start is set.
  if (trial && is_same_release(trial->version, running_version)) return;
  // The previous version runs from the bundle's path: a watcher killed after it put the
  // bundle back leaves its rollback to be finished here.
  if (trial && is_same_release(trial->previous_version, running_version) && trial->did_not_start) {
    finish_rollback(data_dir, *trial);
  }
  // Also reached without a trial, to clear a kept bundle that has lost its record.
  abandon_update_trial(data_dir);
}

std::optional<std::string> failed_release(const std::string& data_dir) {
  auto text = os::read_regular_file(manifest::DataFolder(data_dir).failed_release(), 64 * 1024);
  if (!text) return std::nullopt;
  auto document = json::parse_or_text(*text);
  if (!document) return std::nullopt;
  return string_member(*document, "version");
}

}  // namespace orvane::updater
