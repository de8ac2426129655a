#pragma once
// Keeps the unpacked runtime and the Node copy in the application-data folder in step with
// the bundle that is running.
#include <functional>
#include <string>

#include "base/result.h"
#include "os/guardian.h"
#include "os/platform.h"

namespace orvane::localhost {

inline constexpr const char* kUnpackFailed = "Could not unpack Orvane's local runtime.";
inline constexpr const char* kCopyFailed = "Could not set up Orvane's runtime.";

/// The tools provisioning runs; the running platform's by default.
struct ProvisioningTools {
  std::string tar = os::running_platform().tar;
  std::function<os::ToolCall(const std::string& from, const std::string& to)> copy_file =
      os::running_platform().copy_file;
  /// Owns the tools, so that they end with the application; unset, they are children of
  /// our own.
  std::shared_ptr<os::Guardian> owner;
};

/// Unpacks "runtime.tar" into "runtime" unless "runtime/build-id" already matches
/// "runtime-id.txt", then copies "node" to "bin/node" unless "bin/node-id" matches
/// "node-id.txt". Each identity is recorded only once its copy is complete.
Status provision_runtime(const std::string& resources_dir, const std::string& data_dir,
                         const ProvisioningTools& tools = {});

}  // namespace orvane::localhost
