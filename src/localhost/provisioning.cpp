#include "localhost/provisioning.h"

#include "localhost/resources.h"
#include "os/files.h"
#include "os/spawn.h"

namespace orvane::localhost {
namespace {

// Runs a tool with the application's environment and streams; its failure to end with
// code 0 is `unsuccessful`, its failure to start the system error's text.
Status run_tool(const os::ToolCall& call, const char* unsuccessful) {
  os::SpawnOptions options;
  options.program = call.program;
  options.args = call.args;
  ORVANE_TRY(int status, os::run_and_wait(options));
  if (!os::exited_successfully(status)) return failure(unsuccessful);
  return ok();
}

Status remove_if_present(const std::string& path) {
  if (!os::exists(path)) return ok();
  return os::remove_all(path);
}

Status provision_unpacked_runtime(const std::string& resources_dir, const std::string& data_dir,
                                  const ProvisioningTools& tools) {
  const std::string runtime = os::join_path(data_dir, "runtime");
  const std::string staging = os::join_path(data_dir, "runtime-staging");

  ORVANE_TRY(std::string shipped, read_identity(os::join_path(resources_dir, "runtime-id.txt")));
  if (identity_is_current(os::join_path(runtime, "build-id"), shipped)) return ok();

  ORVANE_TRY_STATUS(remove_if_present(staging));
  ORVANE_TRY_STATUS(os::create_dir(staging));
  ORVANE_TRY_STATUS(run_tool({tools.tar, {"-xf", os::join_path(resources_dir, "runtime.tar"), "-C", staging}},
                             kUnpackFailed));
  // The identity goes inside the folder that is swapped in, so a runtime folder with a
  // current identity always holds a finished unpack.
  ORVANE_TRY_STATUS(os::write_file(os::join_path(staging, "build-id"), shipped));
  ORVANE_TRY_STATUS(remove_if_present(runtime));
  return os::rename_path(staging, runtime);
}

Status provision_node_copy(const std::string& resources_dir, const std::string& data_dir,
                           const ProvisioningTools& tools) {
  const std::string bin = os::join_path(data_dir, "bin");
  const std::string node = os::join_path(bin, "node");
  const std::string temporary = os::join_path(bin, "node.tmp");
  const std::string recorded = os::join_path(bin, "node-id");

  ORVANE_TRY(std::string shipped, read_identity(os::join_path(resources_dir, "node-id.txt")));
  if (identity_is_current(recorded, shipped) && os::exists(node)) return ok();

  ORVANE_TRY_STATUS(os::create_dir_all(bin));
  (void)os::remove_file(temporary);
  ORVANE_TRY_STATUS(run_tool(tools.copy_file(os::join_path(resources_dir, "node"), temporary), kCopyFailed));
  ORVANE_TRY_STATUS(os::set_permissions(temporary, 0755));
  ORVANE_TRY_STATUS(os::rename_path(temporary, node));
  // Written last: an interruption before this line leaves a copy that the next start redoes.
  return os::write_file(recorded, shipped);
}

}  // namespace

Status provision_runtime(const std::string& resources_dir, const std::string& data_dir,
                         const ProvisioningTools& tools) {
  ORVANE_TRY_STATUS(provision_unpacked_runtime(resources_dir, data_dir, tools));
  return provision_node_copy(resources_dir, data_dir, tools);
}

}  // namespace orvane::localhost
