#include "localhost/provisioning.h"

#include "localhost/resources.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/spawn.h"

namespace orvane::localhost {
namespace {

// Runs a tool with the application's environment and streams; its failure to end with
// code 0 is `unsuccessful`, its failure to start the system error's text.
Status run_tool(const os::ToolCall& call, const ProvisioningTools& tools, const char* unsuccessful) {
  os::SpawnOptions options;
  options.program = call.program;
  options.args = call.args;
  options.owner = tools.owner;
  int status = TRY(os::run_and_wait(options));
  if (!os::exited_successfully(status)) return failure(unsuccessful);
  return ok();
}

Status remove_if_present(const std::string& path) {
  if (!os::exists(path)) return ok();
  return os::remove_all(path);
}

Status provision_unpacked_runtime(const std::string& resources_dir, const std::string& data_dir,
                                  const ProvisioningTools& tools) {
  const manifest::DataFolder data(data_dir);
  const manifest::ResourceFolder resources(resources_dir);
  const std::string runtime = data.runtime();
  const std::string staging = data.runtime_staging();

  std::string shipped = TRY(read_identity(resources.runtime_identity()));
  if (identity_is_current(data.runtime_identity(), shipped)) return ok();

  TRY(remove_if_present(staging));
  TRY(os::create_dir(staging));
  TRY(run_tool({tools.tar, {"-xf", resources.runtime_archive(), "-C", staging}}, tools, kUnpackFailed));
  // The identity goes inside the folder that is swapped in, so a runtime folder with a
  // current identity always holds a finished unpack.
  TRY(os::write_file(os::join_path(staging, os::file_name(data.runtime_identity())), shipped));
  TRY(remove_if_present(runtime));
  return os::rename_path(staging, runtime);
}

Status provision_node_copy(const std::string& resources_dir, const std::string& data_dir,
                           const ProvisioningTools& tools) {
  const manifest::DataFolder data(data_dir);
  const manifest::ResourceFolder resources(resources_dir);
  const std::string node = data.node();
  const std::string temporary = data.node_staging();
  const std::string recorded = data.node_identity();

  std::string shipped = TRY(read_identity(resources.node_identity()));
  if (identity_is_current(recorded, shipped) && os::exists(node)) return ok();

  TRY(os::create_dir_all(data.node_folder()));
  (void)os::remove_file(temporary);
  TRY(run_tool(tools.copy_file(resources.node(), temporary), tools, kCopyFailed));
  TRY(os::set_permissions(temporary, 0755));
  TRY(os::rename_path(temporary, node));
  // Written last: an interruption before this line leaves a copy that the next start redoes.
  return os::write_file(recorded, shipped);
}

}  // namespace

Status provision_runtime(const std::string& resources_dir, const std::string& data_dir,
                         const ProvisioningTools& tools) {
  TRY(provision_unpacked_runtime(resources_dir, data_dir, tools));
  return provision_node_copy(resources_dir, data_dir, tools);
}

}  // namespace orvane::localhost
