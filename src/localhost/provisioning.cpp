#include "localhost/provisioning.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"
#include "localhost/resources.h"
#include "manifest/data_folder.h"
#include "os/error.h"
#include "os/files.h"
#include "os/spawn.h"
#include "os/storage.h"

namespace orvane::localhost {
namespace {

// Enough of a tool's complaints to hold its reason.
constexpr size_t kKeptStderr = 4096;

// Below this much free space a failed copy ran out of room, whatever the tool made of it
// (tar says only "Wrote only 4608 of 10240 bytes").
constexpr uint64_t kFullDisk = 64 * 1024;

// The system's reason a tool failed: a full disk said as the system says it, else the end of
// the first line the tool wrote, as in "cp: cannot stat 'node': No such file or directory".
std::string tool_reason(std::string_view err, const std::string& destination) {
  if (os::free_space(destination).value_or(kFullDisk) < kFullDisk) return os::error_text(ENOSPC);
  size_t start = err.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return {};
  std::string_view line = err.substr(start);
  line = line.substr(0, line.find_first_of("\r\n"));
  size_t colon = line.rfind(": ");
  if (colon != std::string_view::npos) line.remove_prefix(colon + 2);
  return utf8::decode_lossy(line);
}

// Runs a tool that writes into the folder `destination`, with the application's
// environment; its failure to end with code 0 is `unsuccessful` followed by the reason, its
// failure to start the system error's text.
Status run_tool(const os::ToolCall& call, const std::string& destination, const ProvisioningTools& tools,
                const char* unsuccessful) {
  os::SpawnOptions options;
  options.program = call.program;
  options.args = call.args;
  options.owner = tools.owner;
  os::StreamedRun run = TRY(os::run_and_stream(options, [](std::string_view) { return true; }, kKeptStderr));
  if (os::exited_successfully(run.status)) return ok();
  std::string reason = tool_reason(run.err, destination);
  return failure(ErrorKind::tool,
                 reason.empty() ? std::string(unsuccessful) : std::string(unsuccessful) + " " + reason + ".");
}

// What a failed step leaves behind goes at once: a partial copy in a full data folder would
// keep it full for as long as the app runs.
template <class T>
Result<T> removing_on_failure(Result<T> result, const std::string& partial) {
  if (!result) (void)os::remove_entry_if_present(partial);
  return result;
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

// The identity goes inside the folder that is swapped in, so a runtime folder with a
// current identity always holds a finished unpack; the file system is flushed before the
// swap, so after a power cut the identity never vouches for files the disk lost.
Status unpack_with_identity(const manifest::ResourceFolder& resources, const std::string& unpacked,
                            const manifest::DataFolder& data, const std::string& shipped,
                            const ProvisioningTools& tools) {
  TRY(run_tool({tools.tar, {"-xf", resources.runtime_archive(), "-C", unpacked}}, unpacked, tools, kUnpackFailed));
  TRY(os::write_file(os::join_path(unpacked, os::file_name(data.runtime_identity())), shipped));
  return os::sync_file_system(unpacked);
}

// The copy's data is on the disk before its name is, and its name before the identity that
// vouches for it.
Status copy_node(const manifest::ResourceFolder& resources, const std::string& temporary, const std::string& node,
                 const ProvisioningTools& tools) {
  TRY(run_tool(tools.copy_file(resources.node(), temporary), os::parent_path(node), tools, kCopyFailed));
  TRY(os::set_permissions(temporary, 0755));
  TRY(os::sync_path(temporary));
  TRY(os::rename_path(temporary, node));
  return os::sync_path(os::parent_path(node));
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
  TRY(removing_on_failure(unpack_with_identity(resources, unpacked, data, shipped, tools), data.runtime_staging()));
  TRY(move_runtime_aside(data));
  TRY(os::rename_path(unpacked, data.runtime()));
  (void)os::sync_path(data_dir);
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
  // The identity's own temporary file, left by a start killed while writing it.
  clear_leftovers(data.node_folder(), os::file_name(recorded) + ".tmp-");
  if (identity_is_current(recorded, shipped) &&
      os::entry_kind(node).value_or(os::EntryKind::none) == os::EntryKind::regular) {
    return ok();
  }

  TRY(ensure_own_folder(data.node_folder()));
  // The recorded identity goes first: from here until it is written again, no start takes
  // whatever "node" holds for the shipped build.
  TRY(os::remove_entry_if_present(recorded));
  const std::string temporary = TRY(os::unique_path(data.node_staging() + "-"));
  TRY(removing_on_failure(copy_node(resources, temporary, node, tools), temporary));
  return os::write_file_durably(recorded, shipped);
}

}  // namespace

Status provision_runtime(const std::string& resources_dir, const std::string& data_dir,
                         const ProvisioningTools& tools) {
  TRY(provision_unpacked_runtime(resources_dir, data_dir, tools));
  return provision_node_copy(resources_dir, data_dir, tools);
}

}  // namespace orvane::localhost
