#include "updater/staging.h"

#include <cstdio>
#include <optional>

#include "manifest/data_folder.h"
#include "os/entropy.h"
#include "os/files.h"
#include "updater/app_bundle.h"

namespace orvane::updater {
namespace {

constexpr std::string_view kSwapRecord = "swap-target";

std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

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

}  // namespace

Result<std::string> create_check_folder(const std::string& data_dir) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  TRY(os::create_dir_all(staging, 0777));
  std::string folder = os::join_path(staging, "check-" + hex(TRY(os::random_u64())));
  TRY(os::create_dir(folder, 0777));
  return folder;
}

Status record_swap_target(const std::string& check_folder, const std::string& bundle) {
  std::string record = os::join_path(check_folder, kSwapRecord);
  TRY(os::write_file(record + ".tmp", bundle, 0666));
  return os::rename_path(record + ".tmp", record);
}

void drop_swap_record(const std::string& check_folder) {
  (void)os::remove_file(os::join_path(check_folder, kSwapRecord));
}

void recover_update_staging(const std::string& data_dir) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  if (auto checks = os::list_dir(staging)) {
    for (const std::string& check : *checks) finish_or_undo(os::join_path(staging, check));
  }
  (void)os::remove_all(staging);
}

}  // namespace orvane::updater
