#include "updater/staging.h"

#include <optional>

#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/storage.h"
#include "updater/app_bundle.h"
#include "updater/bundle_info.h"
#include "updater/update_trial.h"

namespace orvane::updater {
namespace {

constexpr std::string_view kSwapRecord = "swap-target";

// An installation killed between its two renames left nothing at the recorded path: the
// new bundle is still whole in "unpacked" (it was checked before the record was written),
// the old one in "previous.app".
void finish_or_undo(const std::string& check_folder) {
  auto bundle = os::read_file(os::join_path(check_folder, kSwapRecord));
  if (!bundle || !has_app_extension(os::file_name(*bundle)) || os::entry_exists(*bundle)) return;
  auto incoming = first_app_in_folder(os::join_path(check_folder, "unpacked"));
  if (incoming && *incoming && os::rename_path(**incoming, *bundle)) return;
  (void)os::rename_path(os::join_path(check_folder, "previous.app"), *bundle);
}

// An installation killed between the swap and keeping the replaced bundle left that bundle
// in its check folder, where the new one had been unpacked or moved aside to. It is known
// by its version.
void keep_previous_bundle(const std::string& check_folder, const std::string& data_dir) {
  std::optional<UpdateTrial> trial = read_update_trial(data_dir);
  std::string kept = manifest::DataFolder(data_dir).previous_bundle();
  if (!trial || os::entry_exists(kept)) return;
  std::vector<std::string> candidates = {os::join_path(check_folder, "previous.app")};
  auto unpacked = first_app_in_folder(os::join_path(check_folder, "unpacked"));
  if (unpacked && *unpacked) candidates.push_back(**unpacked);
  for (const std::string& candidate : candidates) {
    auto info = read_bundle_info(candidate);
    if (info && info->version == trial->previous_version) {
      (void)os::rename_path(candidate, kept);
      return;
    }
  }
}

}  // namespace

Result<std::string> create_check_folder(const std::string& data_dir) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  TRY(os::create_dir_all(staging, 0777));
  return os::create_unique_dir(os::join_path(staging, "check-"), 0777);
}

Status record_swap_target(const std::string& check_folder, const std::string& bundle) {
  return os::write_file_durably(os::join_path(check_folder, kSwapRecord), bundle, 0666);
}

void drop_swap_record(const std::string& check_folder) {
  (void)os::remove_file(os::join_path(check_folder, kSwapRecord));
}

void recover_update_staging(const std::string& data_dir) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  if (auto checks = os::list_dir(staging)) {
    for (const std::string& check : *checks) {
      finish_or_undo(os::join_path(staging, check));
      keep_previous_bundle(os::join_path(staging, check), data_dir);
    }
  }
  (void)os::remove_all(staging);
}

}  // namespace orvane::updater
