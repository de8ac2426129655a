#include "localhost/resources.h"

#include "base/utf8.h"
#include "manifest/data_folder.h"
#include "os/bundle_layout.h"
#include "os/executable.h"
#include "os/files.h"

namespace orvane::localhost {
namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace

Result<std::string> resolve_resources_dir(const std::optional<std::string>& shell_resource_dir,
                                          const Result<std::string>& executable_path) {
  if (shell_resource_dir && os::exists(manifest::ResourceFolder(*shell_resource_dir).runtime_identity())) {
    return *shell_resource_dir;
  }
  if (!executable_path) return failure(executable_path.error());
  std::string executable = TRY(os::canonical_path(*executable_path));
  std::optional<std::string> resources = os::bundle::resources_beside(executable);
  if (!resources || !os::exists(*resources)) return failure(kFilesNotFound);
  return *resources;
}

Result<std::string> read_identity(const std::string& path) {
  std::string text = TRY(os::read_file(path));
  if (!utf8::is_valid(text)) return failure(kNotUtf8);
  return text;
}

bool identity_is_current(const std::string& recorded_path, const std::string& shipped_text) {
  // Read no further than the shipped text's length: a longer record cannot equal it. Only a
  // regular file reached without a link counts, so nothing planted in the data folder can
  // block this read or vouch for a copy.
  Result<std::string> recorded = os::read_regular_file(recorded_path, shipped_text.size());
  return recorded && utf8::is_valid(*recorded) && *recorded == shipped_text;
}

}  // namespace orvane::localhost
