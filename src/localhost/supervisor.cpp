#include "localhost/supervisor.h"

#include <deque>

#include "localhost/launch.h"
#include "localhost/resources.h"
#include "os/spawn.h"

namespace orvane::localhost {
namespace {

// The ends of the local host within the limit's time, oldest first.
class RecentExits {
 public:
  explicit RecentExits(RestartLimit limit) : limit_(limit) {}

  /// Counts one more end; true when that makes too many.
  bool add(os::MonotonicClock::time_point at) {
    while (!times_.empty() && at - times_.front() > limit_.within) times_.pop_front();
    times_.push_back(at);
    return static_cast<int>(times_.size()) >= limit_.exits;
  }
  void clear() { times_.clear(); }

 private:
  RestartLimit limit_;
  std::deque<os::MonotonicClock::time_point> times_;
};

std::optional<LocalHostProcess> recorded(LocalHost& local_host) {
  return local_host.with_slot([](LocalHost::Slot& slot) { return slot.broken ? std::nullopt : slot.process; });
}

bool stopping(LocalHost& local_host) {
  return local_host.with_slot([](LocalHost::Slot& slot) { return slot.stopping; });
}

// The status of a host that this attempt launched and that ended before it was ready.
std::optional<int32_t> early_exit(LocalHost& local_host, const std::optional<LocalHostProcess>& before) {
  std::optional<LocalHostProcess> now = recorded(local_host);
  if (!now || (before && before->pid == now->pid)) return std::nullopt;
  return now->exit_status;
}

}  // namespace

std::string stopped_message(int raw_wait_status) {
  return "Orvane's local host stopped (" + os::describe_wait_status(raw_wait_status) + "). Starting it again\u2026";
}

std::string keeps_stopping_message(int raw_wait_status) {
  return "Orvane's local host keeps stopping (" + os::describe_wait_status(raw_wait_status) +
         "). See daemon.log in the app data folder.";
}

Result<std::string> start_local_host(const webview::App& app, const std::string& data_dir,
                                     const SupervisorOptions& options, const std::stop_token& stop,
                                     os::FolderWatch* port_file) {
  std::string resources_dir = TRY(resolve_resources_dir(app.resource_dir(), options.executable_path()));
  // Setup registers the slot before this thread starts; without it nothing could stop the
  // local host later, so it is not started at all.
  std::shared_ptr<LocalHost> local_host = app.try_state<LocalHost>();
  if (!local_host) return failure(kCannotTrack);
  ProvisioningTools tools = options.tools;
  tools.owner = TRY(local_host->guardian());
  LaunchPlan plan = TRY(plan_launch(resources_dir, data_dir, options.source_tree, tools));
  os::MonotonicClock::time_point recorded_at = TRY(launch_local_host(plan, data_dir, options.app_version, *local_host));
  return wait_until_ready(*local_host, data_dir, recorded_at, options.readiness, stop, port_file);
}

void supervise(const webview::App& app, const std::string& data_dir, const SupervisorOptions& options,
               const std::stop_token& stop) {
  std::shared_ptr<LocalHost> local_host = app.try_state<LocalHost>();
  RecentExits exits(options.restarts);
  // One watch for every start of the run. Closing a watch waits for the kernel to retire it,
  // which took from nothing to 24 ms here; a watch of each start's own, closed as its wait
  // ended, put that between the health check that passed and the hand-off.
  Result<os::FolderWatch> port_file = watch_port_file(data_dir);
  bool restarting = false;
  while (!stop.stop_requested()) {
    std::optional<LocalHostProcess> before = local_host ? recorded(*local_host) : std::nullopt;
    std::shared_ptr<os::Guardian> guardian = local_host ? local_host->guardian().value_or(nullptr) : nullptr;
    Result<std::string> outcome = start_local_host(app, data_dir, options, stop, port_file ? &*port_file : nullptr);
    std::optional<int32_t> status;
    if (outcome) {
      hand_off(app, outcome, options.hand_off, stop);
      options.handed_off();
      status = wait_for_exit(*local_host, stop);
    } else if (restarting) {
      status = early_exit(*local_host, before);
    }
    // A guardian killed at any moment of a start takes the host, or the tools preparing it,
    // with it: that start is a stop like any other, and the next one has a new guardian.
    if (!status && !outcome && guardian && guardian->lost()) status = kEndedWithGuardian;
    if (!status) {
      // A failure of the first start, or of a restart for any other reason than the host's
      // own end, is shown and ends the supervision, as it would at start-up.
      if (!outcome) hand_off(app, outcome, options.hand_off, stop);
      return;
    }
    if (stop.stop_requested() || stopping(*local_host)) return;
    // The bundle now holds the update: its runtime under this older app would be told the
    // wrong version. The host is gone, so the restart loses nothing.
    if (options.update_waiting()) {
      show_launch_screen(app, kRestartingIntoUpdate, options.hand_off, stop);
      options.restart_into_update();
      return;
    }
    restarting = true;
    if (!exits.add(os::MonotonicClock::now())) {
      show_launch_screen(app, stopped_message(*status), options.hand_off, stop);
      continue;
    }
    local_host->give_up();
    show_launch_screen(app, keeps_stopping_message(*status), options.hand_off, stop);
    if (!local_host->wait_for_retry(stop)) return;
    exits.clear();
  }
}

}  // namespace orvane::localhost
