/*
 * Chooses the program, entry script and working folder for the local host, depending on whether
 * the resource folder holds a runtime archive.
 */
#include "localhost/launch_plan.h"

#include <cstdlib>

#include "base/utf8.h"
#include "manifest/data_folder.h"
#include "os/files.h"

namespace orvane::localhost {

std::optional<std::string> node_from_environment() {
  const char* value = std::getenv("ORVANE_NODE");
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  // Copied because a later change to the environment may invalidate the pointer from getenv.
  return std::string(value);
}

Result<LaunchPlan> plan_launch(const std::string& resources_dir, const std::string& data_dir,
                               const SourceTree& source_tree, const ProvisioningTools& tools) {
  if (os::exists(manifest::ResourceFolder(resources_dir).runtime_archive())) {
    // A failure here is returned as it is; a bundle with an archive never falls back to the source
    // tree.
    TRY(provision_runtime(resources_dir, data_dir, tools));
    const manifest::DataFolder data(data_dir);
    const std::string app = os::join_path(data.runtime(), "app");
    return LaunchPlan{data.node(), os::join_path(app, "apps/daemon/start.mjs"), app};
  }
  // Calling an empty std::function would throw, so it is tested first.
  std::optional<std::string> node = source_tree.node_override ? source_tree.node_override() : std::nullopt;
  return LaunchPlan{node.value_or("node"), os::join_path(source_tree.root, "apps/daemon/start.mjs"), source_tree.root};
}

}  // namespace orvane::localhost
