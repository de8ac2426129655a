#include "updater/install.h"

#include "base/json_writer.h"
#include "manifest/data_folder.h"
#include "manifest/manifest.h"
#include "os/files.h"
#include "os/spawn.h"
#include "updater/app_bundle.h"
#include "updater/bundle_info.h"
#include "updater/download.h"
#include "updater/version_numbers.h"

namespace orvane::updater {
namespace {

Status unpack(const UpdaterConfig& config, const std::string& archive, const std::string& folder) {
  TRY(os::create_dir_all(folder, 0777));
  int status = TRY(os::run_and_wait({.program = config.tar, .args = {"-xzf", archive, "-C", folder}, .owner = config.owner}));
  if (!os::exited_successfully(status)) return failure("could not unpack the update");
  return ok();
}

// A correctly signed archive of an older release, or of another product signed with the
// same key, must not replace this one: the signature proves who made it, not what it is.
Status check_bundle_matches(const std::string& bundle, std::string_view feed_version) {
  BundleInfo info = TRY(read_bundle_info(bundle));
  if (info.identifier != manifest::kIdentifier) {
    return failure(ErrorKind::rejected,
                   "the update is for " + info.identifier + ", not " + std::string(manifest::kIdentifier));
  }
  std::string_view expected = without_leading_v(feed_version);
  if (info.version != expected) {
    return failure(ErrorKind::rejected,
                   "the update's version " + info.version + " does not match the feed's " + std::string(expected));
  }
  return ok();
}

Status swap_bundles(const std::string& running, const std::string& incoming, const std::string& previous) {
  if (auto moved = os::rename_path(running, previous); !moved) {
    return failure(moved.error().with_text("cannot replace the app (" + moved.error().text() + ")"));
  }
  if (auto placed = os::rename_path(incoming, running); !placed) {
    (void)os::rename_path(previous, running);
    return placed;
  }
  return ok();
}

void clear_quarantine(const std::string& bundle) {
  auto call = os::running_platform().clear_quarantine(bundle);
  if (call) (void)os::run_and_wait({.program = call->program, .args = call->args});
}

void write_update_ready(const std::string& data_dir, const std::string& version) {
  auto quoted = json::quote(version);
  if (!quoted) return;
  (void)os::write_file(manifest::DataFolder(data_dir).update_ready(), "{\"version\":" + *quoted + "}", 0666);
}

}  // namespace

Status install_update(const std::string& data_dir, const std::string& archive_path, const std::string& version,
                      const UpdaterConfig& config) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  std::string unpacked = os::join_path(staging, "unpacked");
  TRY(unpack(config, archive_path, unpacked));

  std::optional<std::string> incoming = TRY(first_app_in_folder(unpacked));
  if (!incoming) return failure("no app in the update");
  TRY(check_bundle_matches(*incoming, version));

  std::string executable = TRY(config.executable_path());
  std::optional<std::string> running = find_app_bundle(executable);
  if (!running) return failure("not running from an app bundle");

  TRY(swap_bundles(*running, *incoming, os::join_path(staging, "previous.app")));
  clear_quarantine(*running);
  (void)os::remove_all(staging);
  write_update_ready(data_dir, version);
  return ok();
}

}  // namespace orvane::updater
