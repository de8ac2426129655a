#include "shell/navigation_guard.h"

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
  (void)os::spawn_detached(options);
  return false;
}

}  // namespace orvane::shell
