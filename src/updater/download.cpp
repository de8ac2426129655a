#include "updater/download.h"

#include "base/utf8.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "updater/curl_runner.h"
#include "updater/minisign.h"
#include "updater/staging.h"

namespace orvane::updater {
namespace {

constexpr std::string_view kPartialArchive = "Orvane.app.tar.gz.part";
constexpr std::string_view kSourceRecord = "source";

// The folder keeps one download at most: a partial archive belongs to the url and signature
// recorded beside it, and one of any other release is dropped with its record. Gives the
// partial archive's path.
Result<std::string> prepare_download_folder(const std::string& data_dir, const std::string& url,
                                            const std::string& signature) {
  std::string folder = manifest::DataFolder(data_dir).update_download();
  std::string source = url + "\n" + signature;
  std::string partial = os::join_path(folder, kPartialArchive);
  bool same_release =
      os::entry_kind(folder).value_or(os::EntryKind::none) == os::EntryKind::directory &&
      os::read_regular_file(os::join_path(folder, kSourceRecord), source.size() + 1).value_or("") == source;
  // curl writes through a link; only a file of our own is ever appended to.
  auto partial_kind = os::entry_kind(partial).value_or(os::EntryKind::other);
  if (same_release && (partial_kind == os::EntryKind::none || partial_kind == os::EntryKind::regular)) return partial;
  TRY(os::remove_entry_if_present(folder));
  TRY(os::create_dir_all(folder, 0777));
  std::string record = os::join_path(folder, kSourceRecord);
  TRY(os::write_file(record + ".tmp", source, 0666));
  TRY(os::rename_path(record + ".tmp", record));
  return partial;
}

// Fetches the rest of the archive into `partial`, or the whole of it when the server cannot
// send a part.
Status fetch_archive(const std::string& partial, const std::string& url, const UpdaterConfig& config) {
  const CurlLimits limits{.stall_time = config.download_stall_limit};
  CurlEnd end = TRY(run_curl({"-C", "-", "-o", partial, url}, limits, config.curl, config.owner, config.stop));
  if (end.exit_code() == kCurlRangeRefused) {
    TRY(os::remove_entry_if_present(partial));
    end = TRY(run_curl({"-C", "-", "-o", partial, url}, limits, config.curl, config.owner, config.stop));
  }
  if (!end.succeeded()) return failure(ErrorKind::tool, std::move(end.error_text));
  return ok();
}

}  // namespace

Result<std::string> download_update(const std::string& data_dir, const std::string& url, const std::string& signature,
                                    const UpdaterConfig& config) {
  std::string folder = TRY(create_check_folder(data_dir));
  config.step_completed(UpdateStep::staging_created);
  std::string archive = os::join_path(folder, "Orvane.app.tar.gz");
  if (!utf8::is_valid(archive)) return failure("path");
  std::string partial = TRY(prepare_download_folder(data_dir, url, signature));
  TRY(fetch_archive(partial, url, config));
  TRY(os::rename_path(partial, archive));
  discard_partial_download(data_dir);
  config.step_completed(UpdateStep::downloaded);
  // Hashed from the file in one streamed pass, so memory stays flat for any archive size.
  // An archive that fails is gone with this check's folder: the next check fetches it anew.
  TRY(verify_update_signature_of_file(archive, signature, config.public_keys));
  config.step_completed(UpdateStep::verified);
  return archive;
}

void discard_partial_download(const std::string& data_dir) {
  (void)os::remove_entry_if_present(manifest::DataFolder(data_dir).update_download());
}

}  // namespace orvane::updater
