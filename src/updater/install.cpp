#include "updater/install.h"

#include "base/json_writer.h"
#include "manifest/data_folder.h"
#include "manifest/manifest.h"
#include "os/exchange.h"
#include "os/files.h"
#include "os/spawn.h"
#include "os/storage.h"
#include "updater/app_bundle.h"
#include "updater/archive_listing.h"
#include "updater/bundle_info.h"
#include "updater/staging.h"
#include "updater/update_space.h"
#include "updater/update_trial.h"
#include "updater/version_numbers.h"

namespace orvane::updater {
namespace {

// Enough of tar's complaints to hold its reason.
constexpr size_t kKeptTarStderr = 4096;

Status unpack(const UpdaterConfig& config, const std::string& archive, const std::string& folder) {
  TRY(os::create_dir_all(folder, 0777));
  config.step_completed(UpdateStep::unpack_folder_created);
  os::StreamedRun run = TRY(os::run_and_stream(
      {.program = config.tar, .args = {"-xzf", archive, "-C", folder}, .owner = config.owner},
      [](std::string_view) { return true; }, kKeptTarStderr, config.stop));
  if (!os::exited_successfully(run.status)) return failure(ErrorKind::tool, unpack_failure_text(run.err));
  return ok();
}

// A correctly signed archive of an older release, or of another product signed with the
// same key, must not replace this one: the signature proves who made it, not what it is.
// The bundle's own version is held to the rule the feed's is, so a feed that writes the
// same release differently ("0.2.5.0", "0.2.05") still installs it.
Status check_bundle_matches(const std::string& bundle, const std::string& running_version) {
  BundleInfo info = TRY(read_bundle_info(bundle));
  if (info.identifier != manifest::kIdentifier) {
    return failure(ErrorKind::rejected,
                   "the update is for " + info.identifier + ", not " + std::string(manifest::kIdentifier));
  }
  if (!is_newer_release(info.version, running_version)) {
    return failure(ErrorKind::rejected,
                   "the update's version " + info.version + " is not newer than the running " + running_version);
  }
  return ok();
}

// After the bundles changed places, both folders that name them are flushed, so a power
// cut cannot bring back the old names over the new data. The swap itself is done, so a
// flush that fails does not undo it; the next check's flushes cover it again.
void flush_folders(const std::string& running, const std::string& other) {
  (void)os::sync_path(os::parent_path(running));
  (void)os::sync_path(os::parent_path(other));
}

std::unexpected<Error> cannot_replace(const Error& error) {
  return failure(error.with_text("cannot replace the app (" + error.text() + ")"));
}

// Where the file system cannot exchange, two renames with the old bundle moved back when the
// second fails. Between them the bundle's path is empty, so the path is recorded first for
// the next start to finish or undo the swap if this process dies there.
Status move_aside_and_replace(const std::string& running, const std::string& incoming, const std::string& folder,
                              const UpdaterConfig& config) {
  std::string previous = os::join_path(folder, "previous.app");
  if (auto recorded = record_swap_target(folder, running); !recorded) return cannot_replace(recorded.error());
  config.step_completed(UpdateStep::swap_recorded);
  if (auto moved = os::rename_path(running, previous); !moved) {
    drop_swap_record(folder);
    return cannot_replace(moved.error());
  }
  config.step_completed(UpdateStep::moved_aside);
  auto placed = os::rename_path(incoming, running);
  if (!placed) (void)os::rename_path(previous, running);
  flush_folders(running, previous);
  config.step_completed(UpdateStep::moved_into_place);
  // Should even the move back have failed, the record stays for the clearing that ends every
  // check, and every start, to try again.
  if (os::entry_exists(running)) drop_swap_record(folder);
  return placed;
}

// The new bundle takes the running one's path in one exchange, so the path always holds one
// whole bundle. Gives where the old one is now: where the new one was.
Result<std::string> swap_bundles(const std::string& running, const std::string& incoming, const std::string& folder,
                                 const UpdaterConfig& config) {
  auto exchanged = config.exchange_paths(incoming, running);
  if (exchanged) {
    flush_folders(running, incoming);
    config.step_completed(UpdateStep::swapped);
    return incoming;
  }
  if (!os::exchange_unsupported(exchanged.error())) return cannot_replace(exchanged.error());
  TRY(move_aside_and_replace(running, incoming, folder, config));
  return os::join_path(folder, "previous.app");
}

// The old bundle stays until the new version has proven that it starts. Should this
// process die before it is moved, the next start finds it in the staging folder.
Status swap_keeping_previous(const std::string& data_dir, const std::string& running, const std::string& incoming,
                             const std::string& folder, const UpdaterConfig& config) {
  std::string previous = TRY(swap_bundles(running, incoming, folder, config));
  (void)os::rename_path(previous, manifest::DataFolder(data_dir).previous_bundle());
  config.step_completed(UpdateStep::previous_kept);
  return ok();
}

Status open_trial(const std::string& data_dir, const UpdateTrial& trial) {
  (void)os::remove_all(manifest::DataFolder(data_dir).previous_bundle());
  return write_update_trial(data_dir, trial);
}

void clear_quarantine(const std::string& bundle) {
  auto call = os::running_platform().clear_quarantine(bundle);
  if (call) (void)os::run_and_wait({.program = call->program, .args = call->args});
}

void write_update_ready(const std::string& data_dir, const std::string& version) {
  // The version came from the parsed feed, which holds only valid UTF-8.
  std::string quoted = MUST(json::quote(version));
  (void)os::write_file_durably(manifest::DataFolder(data_dir).update_ready(), "{\"version\":" + quoted + "}", 0666);
}

}  // namespace

Status install_update(const std::string& data_dir, const std::string& archive_path, const std::string& version,
                      const UpdaterConfig& config) {
  std::string folder = os::parent_path(archive_path);
  std::string unpacked = os::join_path(folder, "unpacked");
  TRY(check_space_before_unpack(data_dir, archive_path, config));
  TRY(unpack(config, archive_path, unpacked));
  config.step_completed(UpdateStep::unpacked);
  return install_unpacked_update(data_dir, folder, version, config);
}

Status install_unpacked_update(const std::string& data_dir, const std::string& folder, const std::string& version,
                               const UpdaterConfig& config) {
  std::string unpacked = os::join_path(folder, "unpacked");

  std::optional<std::string> incoming = TRY(first_app_in_folder(unpacked));
  if (!incoming) return failure("no app in the update");
  TRY(check_bundle_matches(*incoming, config.running_version));

  std::string executable = TRY(config.executable_path());
  std::optional<std::string> running = find_app_bundle(executable);
  if (!running) return failure("not running from an app bundle");
  config.step_completed(UpdateStep::bundle_checked);

  // The new bundle's data reaches the disk before its name takes the running bundle's
  // place; a journalled file system may otherwise commit the exchange first and leave empty
  // files at the bundle's path after a power cut. One flush of the file system costs less
  // than one per file of an unpacked tree.
  if (auto flushed = os::sync_file_system(*incoming); !flushed) {
    return failure(flushed.error().with_text("could not flush the update (" + flushed.error().text() + ")"));
  }
  // Opened before the swap: whatever moment this process dies at, the next start knows
  // which bundle is which.
  TRY(open_trial(data_dir, {version, config.running_version, *running}));
  config.step_completed(UpdateStep::trial_opened);
  if (auto swapped = swap_keeping_previous(data_dir, *running, *incoming, folder, config); !swapped) {
    abandon_update_trial(data_dir);
    return swapped;
  }
  clear_quarantine(*running);
  config.step_completed(UpdateStep::quarantine_cleared);
  (void)os::remove_all(folder);
  config.step_completed(UpdateStep::staging_removed);
  write_update_ready(data_dir, version);
  config.step_completed(UpdateStep::ready_written);
  return ok();
}

}  // namespace orvane::updater
