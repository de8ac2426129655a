#pragma once
// How the local host is to be started: from the unpacked runtime when the bundle carries
// one, otherwise from the source tree the program was built from.
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "localhost/provisioning.h"

namespace orvane::localhost {

struct LaunchPlan {
  /// An absolute path, or a bare name looked up on the search path.
  std::string program;
  std::string entry_script;
  std::string working_dir;
};

/// ORVANE_NODE when it is set and valid UTF-8 (an empty value included), else nothing.
std::optional<std::string> node_from_environment();

/// Where a development build finds the local host.
struct SourceTree {
  std::string root;
  /// Consulted in source-tree mode only.
  std::function<std::optional<std::string>()> node_override = node_from_environment;
};

/// Packaged mode when "runtime.tar" exists in the resource folder: provisions the runtime
/// and plans "bin/node" with "runtime/app/apps/daemon/start.mjs". Source-tree mode
/// otherwise: the override or "node", with "apps/daemon/start.mjs" under the root.
Result<LaunchPlan> plan_launch(const std::string& resources_dir, const std::string& data_dir,
                               const SourceTree& source_tree, const ProvisioningTools& tools = {});

}  // namespace orvane::localhost
