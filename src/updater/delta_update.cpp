/*
 * Tries to build the new bundle from a delta and reports every failure as "no bundle", so that the
 * caller can go on to the full archive. The feed's offer is looked up first, then a check folder
 * is made, and the delta is downloaded, verified and applied inside it. On success the folder is
 * handed over with the bundle in "unpacked", where the installation looks for it.
 */
#include "updater/delta_update.h"

#include "base/utf8.h"
#include "os/files.h"
#include "updater/app_bundle.h"
#include "updater/curl_runner.h"
#include "updater/delta_apply.h"
#include "updater/minisign.h"
#include "updater/staging.h"
#include "updater/update_log.h"
#include "updater/update_space.h"

namespace orvane::updater {
namespace {

struct DeltaOffer {
  std::string url;
  std::string signature;
};

// Keeps two cases apart: no delta for this version is an empty value and passes silently, while
// one without a url or signature is an error that reaches the log.
Result<std::optional<DeltaOffer>> delta_for(const json::Value& build, const std::string& running_version) {
  const json::Value* deltas = build.member("deltas");
  const json::Value* delta = deltas ? deltas->member(running_version) : nullptr;
  if (!delta) return std::nullopt;
  const json::Value* url = delta->member("url");
  const json::Value* signature = delta->member("signature");
  if (!url || !url->is_string()) return failure("the feed's delta from " + running_version + " has no url");
  if (!signature || !signature->is_string()) {
    return failure("the feed's delta from " + running_version + " has no signature");
  }
  return DeltaOffer{*url->as_string(), *signature->as_string()};
}

Status build_from_delta(const std::string& data_dir, const std::string& folder, const DeltaOffer& offer,
                        const UpdaterConfig& config) {
  config.step_completed(UpdateStep::staging_created);
  // Lies in this check's own folder, so a broken transfer goes with it and is not resumed as the
  // archive's is.
  const std::string delta = os::join_path(folder, "Orvane.app.delta");
  if (!utf8::is_valid(delta)) return failure("path");
  // A delta is small; it gets the archive's bound all the same: no end but a stalled transfer.
  CurlEnd end = TRY(run_curl({"-o", delta, offer.url}, {.stall_time = config.download_stall_limit}, config.curl,
                             config.owner, config.stop));
  if (!end.succeeded()) return failure(ErrorKind::tool, std::move(end.error_text));
  config.step_completed(UpdateStep::downloaded);
  // Comes before the delta is measured or applied, so neither step reads a file whose signature
  // did not match.
  TRY(verify_update_signature_of_file(delta, offer.signature, config.public_keys));
  config.step_completed(UpdateStep::verified);
  std::optional<std::string> running = find_app_bundle(TRY(config.executable_path()));
  if (!running) return failure("not running from an app bundle");
  TRY(check_space_before_build(data_dir, TRY(delta_bytes_on_disk(delta)), config));
  const std::string unpacked = os::join_path(folder, "unpacked");
  TRY(os::create_dir_all(unpacked, 0777));
  config.step_completed(UpdateStep::unpack_folder_created);
  // The result takes the running bundle's own file name, whatever the user has renamed it to.
  TRY(apply_delta(delta, *running, os::join_path(unpacked, os::file_name(*running)), config.running_version));
  config.step_completed(UpdateStep::unpacked);
  return ok();
}

}  // namespace

std::optional<std::string> bundle_from_delta(const std::string& data_dir, const json::Value& build,
                                             const UpdaterConfig& config) {
  auto offer = delta_for(build, config.running_version);
  if (offer && !*offer) return std::nullopt;
  // An error is passed down from offer to folder to built, so one place below cleans up and logs.
  // `**offer` is read only when a folder exists, which means that a delta was found.
  Result<std::string> folder = offer ? create_check_folder(data_dir) : failure(offer.error());
  Status built = folder ? build_from_delta(data_dir, *folder, **offer, config) : failure(folder.error());
  if (built) return *folder;
  // Nothing of the attempt may stay where the full archive's check folder will be looked for.
  if (folder) (void)os::remove_all(*folder);
  // A check asked to stop ends without a word; the full archive's first step sees the stop.
  if (config.stop.stop_requested()) return std::nullopt;
  append_update_log_line(data_dir, "update delta not used, fetching the full archive: " + built.error().text());
  return std::nullopt;
}

}  // namespace orvane::updater
