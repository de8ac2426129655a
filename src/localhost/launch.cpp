#include "localhost/launch.h"

#include "localhost/readiness.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/spawn.h"

namespace orvane::localhost {
namespace {

// The log is ours alone; a link in its place (dangling or not) would send the host's output
// elsewhere, or fail every start, so the link goes. Any other kind of entry is reported.
Result<os::Fd> open_daemon_log(const std::string& path) {
  if (TRY(os::entry_kind(path)) == os::EntryKind::link) TRY(os::remove_file(path));
  Result<os::Fd> log = os::open_append(path, 0600);
  if (!log && log.error().kind() == ErrorKind::not_regular_file) return failure(log.error().with_text(kLogNotAFile));
  return log;
}

}  // namespace

Result<os::MonotonicClock::time_point> launch_local_host(const LaunchPlan& plan, const std::string& data_dir,
                                                         const std::string& app_version, LocalHost& local_host) {
  const manifest::DataFolder data(data_dir);
  // The previous host's port, offered to the new one: the same port keeps the product's
  // origin, and with it the page's own storage, from one start to the next.
  std::optional<uint16_t> previous_port = read_host_port(data_dir);
  // Whatever "host.json" holds now was written before this host: only the file the new host
  // writes may name the port that receives the window.
  TRY(os::remove_entry_if_present(data.host_json()));
  os::Fd log = TRY(open_daemon_log(data.daemon_log()));
  os::Fd log_copy = TRY(os::duplicate(log));

  os::SpawnOptions options;
  options.program = plan.program;
  options.args = {plan.entry_script};
  options.working_dir = plan.working_dir;
  options.env_overrides = {{"ORVANE_DESKTOP_DATA_DIR", data_dir}, {"ORVANE_APP_VERSION", app_version}};
  if (previous_port) options.env_overrides.emplace_back(kPreferredPortVariable, std::to_string(*previous_port));
  options.out = os::Stdio::from_fd(log_copy.get());
  options.err = os::Stdio::from_fd(log.get());
  options.new_process_group = true;
  // If the application is killed outright, no exit handling runs to stop the local host;
  // its guardian ends the host's whole tree instead of leaving it orphaned.
  options.owner = TRY(local_host.guardian());
  // The window reaches the host as "localhost", which the engine tries on ::1 first: that
  // port must be ours before anyone can see which port the host took.
  options.hold_ipv6_twins = true;
  os::Child child = TRY(os::spawn(options));
  // The two log descriptors now belong to the child alone; ours close with this scope.

  bool recorded = local_host.with_slot([&child, &options](LocalHost::Slot& slot) {
    if (slot.broken) return false;
    slot.process = LocalHostProcess{child.pid, std::nullopt, options.owner};
    return true;
  });
  if (!recorded) return failure(kCannotTrack);
  return os::MonotonicClock::now();
}

}  // namespace orvane::localhost
