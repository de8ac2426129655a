#include "localhost/resources.h"

#include "base/utf8.h"
#include "os/executable.h"
#include "os/files.h"

namespace orvane::localhost {
namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The folder two levels above an absolute path, or nothing when the path is too short to
// have one ("/orvane" has only the root above it).
std::optional<std::string> grandparent(const std::string& path) {
  std::string::size_type last = path.find_last_of('/');
  if (last == std::string::npos || last == 0) return std::nullopt;
  std::string parent = path.substr(0, last);
  std::string::size_type before = parent.find_last_of('/');
  if (before == std::string::npos) return std::nullopt;
  return before == 0 ? std::string("/") : parent.substr(0, before);
}

}  // namespace

Result<std::string> resolve_resources_dir(const std::optional<std::string>& shell_resource_dir,
                                          const Result<std::string>& executable_path) {
  if (shell_resource_dir && os::exists(os::join_path(*shell_resource_dir, "runtime-id.txt"))) {
    return *shell_resource_dir;
  }
  if (!executable_path) return failure(executable_path.error());
  ORVANE_TRY(std::string executable, os::canonical_path(*executable_path));
  std::optional<std::string> contents = grandparent(executable);
  if (!contents) return failure(kFilesNotFound);
  std::string resources = os::join_path(*contents, "Resources");
  if (!os::exists(resources)) return failure(kFilesNotFound);
  return resources;
}

Result<std::string> resolve_resources_dir(const webview::App& app) {
  return resolve_resources_dir(app.resource_dir(), os::current_executable_path());
}

Result<std::string> read_identity(const std::string& path) {
  ORVANE_TRY(std::string text, os::read_file(path));
  if (!utf8::is_valid(text)) return failure(kNotUtf8);
  return text;
}

bool identity_is_current(const std::string& recorded_path, const std::string& shipped_text) {
  Result<std::string> recorded = read_identity(recorded_path);
  return recorded && *recorded == shipped_text;
}

}  // namespace orvane::localhost
