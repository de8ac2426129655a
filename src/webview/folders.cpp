/*
 * Works out where the application's data and bundled resources lie, from environment variables and
 * from the executable's own path. Nothing is cached, so a change to the variables shows in the
 * next answer.
 */
#include "webview/folders.h"

#include <cstdlib>
#include <initializer_list>

#include "os/bundle_layout.h"
#include "os/executable.h"
#include "os/files.h"

namespace orvane::webview {

Result<std::string> user_data_dir_from(const char* data_home, const char* home, const std::string& identifier) {
  // XDG asks that a relative value be ignored: it would name a different folder from each
  // folder the app is started in.
  if (data_home != nullptr && data_home[0] == '/') return os::join_path(data_home, identifier);
  // An empty HOME fails like an unset one, so no path is built without a home folder in front.
  if (home == nullptr || home[0] == '\0') return failure("no home folder is known (HOME is not set)");
  return os::join_path(os::join_path(home, ".local/share"), identifier);
}

Result<std::string> user_data_dir_for(const std::string& identifier) {
  return user_data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), identifier);
}

void forget_relative_folder_variables() {
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    // An empty value is removed too, since its first character is the terminator and not a slash.
    if (value != nullptr && value[0] != '/') ::unsetenv(name);
  }
}

std::optional<std::string> bundle_resource_dir() {
  auto executable = os::current_executable_path();
  if (!executable) return std::nullopt;
  std::optional<std::string> resources = os::bundle::resources_beside(*executable);
  if (!resources || !os::exists(*resources)) return std::nullopt;
  return resources;
}

}  // namespace orvane::webview
