#include "updater/feed_check.h"

#include <optional>

#include "base/json_reader.h"
#include "os/files.h"
#include "updater/app_bundle.h"
#include "updater/curl_runner.h"
#include "updater/delta_update.h"
#include "updater/download.h"
#include "updater/feed_url.h"
#include "updater/install.h"
#include "updater/staging.h"
#include "updater/update_log.h"
#include "updater/update_space.h"
#include "updater/update_trial.h"
#include "updater/version_numbers.h"

namespace orvane::updater {
namespace {

struct Build {
  std::string url;
  std::string signature;
  /// The archive's size in bytes, for feeds that name it ("size").
  std::optional<uint64_t> size;
  json::Value entry;
};

Result<std::string> read_version(const json::Value& feed) {
  const json::Value* version = feed.member("version");
  if (!version || !version->is_string()) return failure("no version");
  return *version->as_string();
}

// An optional member: a feed without it, or with anything but a whole number of bytes,
// leaves the size to be asked of the server.
std::optional<uint64_t> archive_size(const json::Value& build) {
  const json::Value* size = build.member("size");
  if (!size || !size->is_number() || !size->as_number()->is_integer()) return std::nullopt;
  const std::string& digits = size->as_number()->text;
  // Whole bytes, at most 18 digits so the sum stays in range; a sign makes it no size.
  if (digits.empty() || digits.size() > 18 || digits.front() == '-') return std::nullopt;
  return std::stoull(digits);
}

Result<Build> pick_build(const json::Value& feed, const os::PlatformProfile& platform) {
  const json::Value* platforms = feed.member("platforms");
  const json::Value* build = platforms ? platforms->member(platform.feed_platform_key) : nullptr;
  if (!build) return failure(platform.no_build_text);
  const json::Value* url = build->member("url");
  if (!url || !url->is_string()) return failure("no url");
  const json::Value* signature = build->member("signature");
  if (!signature || !signature->is_string()) return failure("no signature");
  return Build{*url->as_string(), *signature->as_string(), archive_size(*build), *build};
}

// An install that the system's package manager owns sits where this user cannot write: say
// so before anything is fetched, rather than failing at the swap after a long download.
Status check_bundle_replaceable(const UpdaterConfig& config) {
  std::string executable = TRY(config.executable_path());
  std::optional<std::string> bundle = find_app_bundle(executable);
  if (!bundle) return ok();  // the installation reports this itself
  std::string folder = os::parent_path(*bundle);
  if (auto writable = os::check_writable(folder); !writable) {
    return failure(writable.error().with_text("the app cannot be updated in place: " + folder + " is not writable (" +
                                              writable.error().text() + ")"));
  }
  return ok();
}

// A release that did not start is not installed again until the feed names a newer one.
bool failed_before(const std::string& data_dir, const std::string& version) {
  std::optional<std::string> failed = failed_release(data_dir);
  return failed && !is_newer_release(version, *failed);
}

// Everything up to the installation: the installed version, nothing when the running
// release is current, or the failure text of the step that failed.
Result<std::optional<std::string>> fetch_and_install(const std::string& data_dir, const UpdaterConfig& config,
                                                     CheckTrigger trigger) {
  TRY(check_bundle_replaceable(config));
  std::string address = config.feed_url ? *config.feed_url : feed_url(config.default_feed_url);
  std::string body = TRY(fetch_feed(address, config.curl, config.owner, config.stop));
  json::Value feed = TRY(json::parse_or_text(body));
  std::string version = TRY(read_version(feed));
  if (!is_newer_release(version, config.running_version) || failed_before(data_dir, version)) {
    discard_partial_download(data_dir);
    return std::nullopt;
  }
  // While an installed update is on trial its previous bundle is kept; nothing may replace
  // either. Waiting for the restart, the answer is the update already in place.
  if (std::optional<UpdateTrial> trial = read_update_trial(data_dir)) {
    if (is_same_release(trial->previous_version, config.running_version) && !trial->did_not_start) {
      return trial->version;
    }
    if (is_same_release(trial->version, config.running_version)) return std::nullopt;
  }
  if (!TRY(release_open_to_install(feed, data_dir, trigger, config.now(), *config.notices))) return std::nullopt;
  Build build = TRY(pick_build(feed, *config.platform));
  if (std::optional<std::string> folder = bundle_from_delta(data_dir, build.entry, config)) {
    TRY(install_unpacked_update(data_dir, *folder, version, config));
    return version;
  }
  TRY(check_space_before_download(data_dir, build.url, build.size, config));
  std::string archive = TRY(download_update(data_dir, build.url, build.signature, config));
  TRY(install_update(data_dir, archive, version, config));
  return version;
}

}  // namespace

CheckOutcome check_for_update(const std::string& data_dir, const UpdaterConfig& config, const OnInstalled& on_installed,
                              const std::stop_token& stop, CheckTrigger trigger) {
  UpdaterConfig stoppable = config;
  stoppable.stop = stop;
  auto outcome = fetch_and_install(data_dir, stoppable, trigger);
  // Whatever the result, nothing of this check (or of an earlier one that was killed)
  // stays behind: a later check that finds the release current would never reach a step
  // that clears it.
  recover_update_staging(data_dir);
  if (!outcome) {
    // A check ended by the application's own end did not fail; what it fetched stays for
    // the next one to resume.
    if (stop.stop_requested()) return {CheckOutcome::Kind::failed, {}};
    append_update_log(data_dir, outcome.error().text());
    return {CheckOutcome::Kind::failed, {}};
  }
  if (!*outcome) return {CheckOutcome::Kind::up_to_date, {}};
  on_installed(**outcome);
  return {CheckOutcome::Kind::installed, **outcome};
}

std::string check_outcome_text(const CheckOutcome& outcome, std::string_view running_version) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::installed:
      return "Restart to update to " + outcome.version;
    case CheckOutcome::Kind::up_to_date:
      return "Orvane " + std::string(running_version) + " is up to date";
    case CheckOutcome::Kind::failed:
      break;
  }
  return "Could not check. Try again later";
}

}  // namespace orvane::updater
