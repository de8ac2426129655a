#include "localhost/supervisor.h"

#include "localhost/launch.h"
#include "localhost/resources.h"

namespace orvane::localhost {

Result<std::string> start_local_host(const webview::App& app, const std::string& data_dir,
                                     const SupervisorOptions& options) {
  ORVANE_TRY(std::string resources_dir, resolve_resources_dir(app.resource_dir(), options.executable_path()));
  ORVANE_TRY(LaunchPlan plan, plan_launch(resources_dir, data_dir, options.source_tree, options.tools));
  // Setup registers the slot before this thread starts; without it nothing could stop the
  // local host later, so it is not started at all.
  std::shared_ptr<LocalHost> local_host = app.try_state<LocalHost>();
  if (!local_host) return failure(kCannotTrack);
  ORVANE_TRY(os::MonotonicClock::time_point recorded_at, launch_local_host(plan, data_dir, *local_host));
  return wait_until_ready(*local_host, data_dir, recorded_at, options.readiness);
}

void supervise(const webview::App& app, const std::string& data_dir, const SupervisorOptions& options) {
  hand_off(app, start_local_host(app, data_dir, options), options.hand_off);
}

void run_supervisor(webview::App app, std::string data_dir) { supervise(app, data_dir, {}); }

}  // namespace orvane::localhost
