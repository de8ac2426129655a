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

// Makes `path` a real folder. Provisioning never puts anything else there, so another kind
// of entry (a dangling link above all) is cleared rather than failing every later start.
Status ensure_own_folder(const std::string& path) {
  os::EntryKind kind = TRY(os::entry_kind(path));
  if (kind == os::EntryKind::directory) return ok();
  if (kind != os::EntryKind::none) TRY(os::remove_file(path));
  return os::create_dir(path);
}

// Temporary copies an interrupted start left in `folder`. A tool of a killed application
// may still be writing one, so a removal that fails is left for a later start; each attempt
// copies under a name of its own and never needs them gone.
void clear_leftovers(const std::string& folder, const std::string& prefix) {
  if (os::entry_kind(folder).value_or(os::EntryKind::none) != os::EntryKind::directory) return;
  for (const std::string& name : os::list_dir(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(prefix)) (void)os::remove_all(os::join_path(folder, name));
  }
}

bool runtime_is_current(const manifest::DataFolder& data, const std::string& shipped) {
  return os::entry_kind(data.runtime()).value_or(os::EntryKind::none) == os::EntryKind::directory &&
         identity_is_current(data.runtime_identity(), shipped);
}

// Moves the runtime folder into the staging folder in one rename, so that no start ever
// finds a half-removed runtime under its name, whose identity would still vouch for it.
Status move_runtime_aside(const manifest::DataFolder& data) {
  const std::string runtime = data.runtime();
  os::EntryKind kind = TRY(os::entry_kind(runtime));
  if (kind == os::EntryKind::none) return ok();
  if (kind != os::EntryKind::directory) return os::remove_file(runtime);
  // A folder renamed onto an empty folder replaces it, so the unique name is taken first.
  std::string aside = TRY(os::create_unique_dir(os::join_path(data.runtime_staging(), "old-")));
  return os::rename_path(runtime, aside);
}

Status provision_unpacked_runtime(const std::string& resources_dir, const std::string& data_dir,
                                  const ProvisioningTools& tools) {
  const manifest::DataFolder data(data_dir);
  const manifest::ResourceFolder resources(resources_dir);

  std::string shipped = TRY(read_identity(resources.runtime_identity()));
  // The staging folder holds only what interrupted starts left: unpacks, perhaps still
  // written by the tar of a killed application, and old runtimes moved aside. Removing them
  // is tidying, which a later start repeats; each unpack works in a folder of its own.
  (void)os::remove_entry_if_present(data.runtime_staging());
  if (runtime_is_current(data, shipped)) return ok();

  TRY(ensure_own_folder(data.runtime_staging()));
  const std::string unpacked = TRY(os::create_unique_dir(os::join_path(data.runtime_staging(), "unpack-")));
  TRY(run_tool({tools.tar, {"-xf", resources.runtime_archive(), "-C", unpacked}}, tools, kUnpackFailed));
  // The identity goes inside the folder that is swapped in, so a runtime folder with a
  // current identity always holds a finished unpack.
  TRY(os::write_file(os::join_path(unpacked, os::file_name(data.runtime_identity())), shipped));
  TRY(move_runtime_aside(data));
  TRY(os::rename_path(unpacked, data.runtime()));
  // The old runtime goes with the staging folder; whatever stays is tidied next time.
  (void)os::remove_entry_if_present(data.runtime_staging());
  return ok();
}

Status provision_node_copy(const std::string& resources_dir, const std::string& data_dir,
                           const ProvisioningTools& tools) {
  const manifest::DataFolder data(data_dir);
  const manifest::ResourceFolder resources(resources_dir);
  const std::string node = data.node();
  const std::string recorded = data.node_identity();

  std::string shipped = TRY(read_identity(resources.node_identity()));
  const std::string temporary_prefix = os::file_name(data.node_staging());
  clear_leftovers(data.node_folder(), temporary_prefix);
  if (identity_is_current(recorded, shipped) && os::entry_kind(node).value_or(os::EntryKind::none) == os::EntryKind::regular) {
    return ok();
  }

  TRY(ensure_own_folder(data.node_folder()));
  // The recorded identity goes first: from here until it is written again, no start takes
  // whatever "node" holds for the shipped build.
  TRY(os::remove_entry_if_present(recorded));
  const std::string temporary = TRY(os::unique_path(data.node_staging() + "-"));
  TRY(run_tool(tools.copy_file(resources.node(), temporary), tools, kCopyFailed));
  TRY(os::set_permissions(temporary, 0755));
  TRY(os::rename_path(temporary, node));
  return os::write_file(recorded, shipped);
}

}  // namespace

Status provision_runtime(const std::string& resources_dir, const std::string& data_dir,
                         const ProvisioningTools& tools) {
  TRY(provision_unpacked_runtime(resources_dir, data_dir, tools));
  return provision_node_copy(resources_dir, data_dir, tools);
}

}  // namespace orvane::localhost
