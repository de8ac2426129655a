#include "localhost/supervisor.h"

#include "localhost/launch.h"
#include "localhost/resources.h"

namespace orvane::localhost {

Result<std::string> start_local_host(const webview::App& app, const std::string& data_dir,
                                     const SupervisorOptions& options, const std::stop_token& stop) {
  std::string resources_dir = TRY(resolve_resources_dir(app.resource_dir(), options.executable_path()));
  LaunchPlan plan = TRY(plan_launch(resources_dir, data_dir, options.source_tree, options.tools));
  // Setup registers the slot before this thread starts; without it nothing could stop the
  // local host later, so it is not started at all.
  std::shared_ptr<LocalHost> local_host = app.try_state<LocalHost>();
  if (!local_host) return failure(kCannotTrack);
  os::MonotonicClock::time_point recorded_at = TRY(launch_local_host(plan, data_dir, options.app_version, *local_host));
  return wait_until_ready(*local_host, data_dir, recorded_at, options.readiness, stop);
}

void supervise(const webview::App& app, const std::string& data_dir, const SupervisorOptions& options,
               const std::stop_token& stop) {
  hand_off(app, start_local_host(app, data_dir, options, stop), options.hand_off, stop);
}

}  // namespace orvane::localhost
