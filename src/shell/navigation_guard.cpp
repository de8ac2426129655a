#include "shell/navigation_guard.h"

#include <atomic>
#include <cstdio>

#include "base/url_parser.h"
#include "manifest/manifest.h"
#include "os/spawn.h"

namespace orvane::shell {

bool stays_in_window(const url::Url& target) {
  const std::string& scheme = target.scheme;
  if (scheme == "blob" || scheme == "data" || scheme == "about" || scheme == manifest::kAssetScheme) return true;
  if (!target.host) return false;
  const std::string& host = *target.host;
  return manifest::is_local_host_name(host) || host == manifest::kAssetHost;
}

bool may_stay_in_window(const std::string& target) {
  Result<url::Url> parsed = url::parse(target);
  return parsed && stays_in_window(*parsed);
}

bool guard_navigation(const std::string& target, const ExternalOpener& opener) {
  Result<url::Url> parsed = url::parse(target);
  if (!parsed) return false;
  if (stays_in_window(*parsed)) return true;
  os::ToolCall call = opener(parsed->serialize());
  os::SpawnOptions options;
  options.program = std::move(call.program);
  options.args = std::move(call.args);
  // The webview waits for this answer, so the opener runs on its own, not as our child, and
  // nothing waits for it; whether it could be started changes nothing for the window.
  Status started = os::spawn_detached(options);
  if (!started) report_missing_opener(options.program, started.error().text());
  return false;
}

void report_missing_opener(const std::string& program, const std::string& error) {
  // Every refused link would say the same, so the first says it for all of them.
  static std::atomic<bool> reported = false;
  if (reported.exchange(true)) return;
  std::fprintf(stderr, "Orvane cannot open links outside its window: %s could not be started: %s\n", program.c_str(),
               error.c_str());
}

}  // namespace orvane::shell
