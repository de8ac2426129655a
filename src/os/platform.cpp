#include "os/platform.h"

#include "os/exchange.h"

namespace orvane::os {
namespace {

// The bundle path reaches the shell only as a positional parameter, never inside the
// script text, so no character of it can change what the script runs. "-W" keeps the
// command until the app ends, as the watcher of an updated version's start needs.
ToolCall macos_relaunch(const std::string& bundle, int) {
  return {"/bin/sh", {"-c", "sleep 1; exec /usr/bin/open -n -W \"$1\"", "sh", bundle}};
}

// The new copy must not meet this process in the single-instance check, or it would hand
// over to it and end: wait (at most 30 s) until the old process is gone, then start the
// bundle's executable.
ToolCall linux_relaunch(const std::string& bundle, int old_pid) {
  return {"/bin/sh",
          {"-c",
           "sleep 1; n=0; while kill -0 \"$2\" 2>/dev/null && [ \"$n\" -lt 300 ]; do sleep 0.1; n=$((n+1)); done; "
           "exec \"$1/Contents/MacOS/orvane\"",
           "sh", bundle, std::to_string(old_pid)}};
}

const PlatformProfile kMacos{
    "darwin-aarch64",
    "no build for this Mac",
    "/usr/bin/tar",
    "/usr/bin/curl",
    [](const std::string& from, const std::string& to) { return ToolCall{"/bin/cp", {"-c", from, to}}; },
    [](const std::string& address) { return ToolCall{"/usr/bin/open", {address}}; },
    macos_relaunch,
    [](const std::string& bundle) {
      return std::optional<ToolCall>(ToolCall{"/usr/bin/xattr", {"-dr", "com.apple.quarantine", bundle}});
    },
    exchange_paths_macos,
};

const PlatformProfile kLinux{
    "linux-x86_64",
    "no build for this computer",
    "/usr/bin/tar",
    "/usr/bin/curl",
    [](const std::string& from, const std::string& to) { return ToolCall{"/bin/cp", {"--reflink=auto", from, to}}; },
    [](const std::string& address) { return ToolCall{"/usr/bin/xdg-open", {address}}; },
    linux_relaunch,
    [](const std::string&) { return std::optional<ToolCall>(); },
    exchange_paths_linux,
};

}  // namespace

const PlatformProfile& macos_profile() { return kMacos; }
const PlatformProfile& linux_profile() { return kLinux; }

const PlatformProfile& running_platform() {
#if defined(__APPLE__)
  return kMacos;
#else
  return kLinux;
#endif
}

}  // namespace orvane::os
