#include "localhost/launch.h"

#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/spawn.h"

namespace orvane::localhost {

Result<os::MonotonicClock::time_point> launch_local_host(const LaunchPlan& plan, const std::string& data_dir,
                                                         const std::string& app_version, LocalHost& local_host) {
  os::Fd log = TRY(os::open_append(manifest::DataFolder(data_dir).daemon_log(), 0600));
  os::Fd log_copy = TRY(os::duplicate(log));

  os::SpawnOptions options;
  options.program = plan.program;
  options.args = {plan.entry_script};
  options.working_dir = plan.working_dir;
  options.env_overrides = {{"ORVANE_DESKTOP_DATA_DIR", data_dir},
                           {"ORVANE_APP_VERSION", app_version}};
  options.out = os::Stdio::from_fd(log_copy.get());
  options.err = os::Stdio::from_fd(log.get());
  options.new_process_group = true;
  // If the application is killed outright, no exit handling runs to stop the local host;
  // its guardian ends the host's whole tree instead of leaving it orphaned.
  options.owner = TRY(local_host.guardian());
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
