#include "updater/feed_check.h"

#include <mutex>
#include <optional>

#include "base/json.h"
#include "manifest/build_settings.h"
#include "updater/curl_runner.h"
#include "updater/download.h"
#include "updater/feed_url.h"
#include "updater/install.h"
#include "updater/update_log.h"
#include "updater/version_numbers.h"

namespace orvane::updater {
namespace {

struct Build {
  std::string url;
  std::string signature;
};

// The two checks that can run at once (background and menu) would otherwise clear each
// other's staging folder mid-download.
std::mutex& check_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<std::string> read_version(const json::Value& feed) {
  const json::Value* version = feed.member("version");
  if (!version || !version->is_string()) return failure("no version");
  return *version->as_string();
}

Result<Build> pick_build(const json::Value& feed) {
  const json::Value* platforms = feed.member("platforms");
  const json::Value* build = platforms ? platforms->member(os::running_platform().feed_platform_key) : nullptr;
  if (!build) return failure("no build for this Mac");
  const json::Value* url = build->member("url");
  if (!url || !url->is_string()) return failure("no url");
  const json::Value* signature = build->member("signature");
  if (!signature || !signature->is_string()) return failure("no signature");
  return Build{*url->as_string(), *signature->as_string()};
}

// Everything up to the installation: the installed version, nothing when the running
// release is current, or the failure text of the step that failed.
Result<std::optional<std::string>> fetch_and_install(const std::string& data_dir, const UpdaterTools& tools) {
  std::string address = tools.feed_url ? *tools.feed_url : feed_url();
  ORVANE_TRY(std::string body, run_curl({address}, tools.curl));
  ORVANE_TRY(json::Value feed, json::parse_or_text(body));
  ORVANE_TRY(std::string version, read_version(feed));
  if (!is_newer_release(version, settings::version())) return std::nullopt;
  ORVANE_TRY(Build build, pick_build(feed));
  ORVANE_TRY(std::string archive, download_update(data_dir, build.url, build.signature, tools.curl));
  ORVANE_TRY_STATUS(install_update(data_dir, archive, version, tools));
  return version;
}

}  // namespace

bool is_restart_result(std::string_view result) { return result.starts_with("Restart"); }

std::string check_for_update(const std::string& data_dir, const UpdaterTools& tools, const OnInstalled& on_installed) {
  std::lock_guard lock(check_mutex());
  auto outcome = fetch_and_install(data_dir, tools);
  if (!outcome) {
    append_update_log(data_dir, outcome.error());
    return "Could not check. Try again later";
  }
  if (!*outcome) return "Orvane " + std::string(settings::version()) + " is up to date";
  on_installed(**outcome);
  return "Restart to update to " + **outcome;
}

}  // namespace orvane::updater
