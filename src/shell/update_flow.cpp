#include "shell/update_flow.h"

#include <unistd.h>

#include "localhost/local_host.h"
#include "manifest/data_folder.h"
#include "os/executable.h"
#include "os/files.h"
#include "os/workers.h"
#include "shell/lifecycle.h"
#include "updater/start_watcher.h"
#include "updater/update_log.h"

namespace orvane::shell {

updater::CheckOutcome UpdateFlow::check(const webview::App& app, const std::string& data_dir,
                                        const std::stop_token& stop, updater::CheckTrigger trigger) {
  MutexLock lock(check_mutex_);
  // The guardian that owns curl and tar is the local host's: one killed since the last check
  // is replaced there, and the check runs its tools under the new one.
  updater::UpdaterConfig config = config_;
  if (Result<std::shared_ptr<os::Guardian>> guardian = local_host_.guardian()) config.owner = *guardian;
  return updater::check_for_update(
      data_dir, config,
      [&](const std::string& version) {
        // Called by the check, which this thread runs under the lock.
        check_mutex_.assert_held();
        show_update_ready(update_item_, version);
        if (watcher_started_) return;
        watcher_started_ = app.spawn_worker(
            "restart watcher",
            [data_dir, actions = application_restart_actions(app, local_host_, config_, data_dir)](
                std::stop_token watcher_stop) { updater::watch_for_restart_request(data_dir, actions, watcher_stop); });
      },
      stop, trigger);
}

updater::RestartActions application_restart_actions(const webview::App& app, localhost::LocalHost& local_host,
                                                    const updater::UpdaterConfig& config, const std::string& data_dir) {
  // The watcher is the application's own worker: it holds the application weakly, and the
  // local host, which the program keeps until its workers have ended, by reference.
  return {
      .stop_local_host = [&local_host] { localhost::stop_local_host(local_host); },
      .executable_path = config.executable_path,
      // The new version starts under a watcher of its own, which puts this version back
      // should the new one not start.
      .relaunch_command =
          [data_dir, pid = static_cast<int>(::getpid())](const std::string& bundle) {
            return updater::start_watcher_call(os::running_program_file(), data_dir, bundle, pid);
          },
      .exit_application =
          [weak = app.weak()] {
            if (auto app = weak.lock()) exit_application(*app);
          },
  };
}

void show_update_ready(const webview::MenuItem& update_item, const std::string& version) {
  update_item.set_text("Restart to update to " + version);
  update_item.set_enabled(true);
}

void menu_update_check(const webview::App& app, UpdateFlow& flow, const webview::MenuItem& check_item,
                       const std::stop_token& stop) {
  check_item.set_text("Checking\u2026");
  check_item.set_enabled(false);
  if (auto data_dir = app.app_data_dir()) {
    // A person asking for an update gets it, whatever the release's rollout says.
    updater::CheckOutcome outcome = flow.check(app, *data_dir, stop, updater::CheckTrigger::person);
    // An installed update has already been shown, with the entry enabled.
    if (outcome.kind != updater::CheckOutcome::Kind::installed) {
      flow.update_item().set_text(updater::check_outcome_text(outcome, flow.config().running_version));
    }
  }
  check_item.set_text("Check for updates");
  check_item.set_enabled(true);
}

void run_background_checks(const std::string& data_dir, const UpdateTimings& timings,
                           const std::function<updater::CheckOutcome()>& check, const std::stop_token& stop) {
  if (!os::sleep_unless_stopped(timings.first_delay, stop)) return;
  // An update installed by a menu-triggered check meanwhile ends the loop here.
  while (!os::exists(manifest::DataFolder(data_dir).update_ready())) {
    if (check().kind == updater::CheckOutcome::Kind::installed) return;
    if (!os::sleep_unless_stopped(timings.interval, stop)) return;
  }
}

void background_update_checks(const webview::WeakApp& weak, UpdateFlow& flow, const std::string& data_dir,
                              const std::stop_token& stop) {
  run_background_checks(
      data_dir, flow.timings(),
      [&] {
        auto app = weak.lock();
        if (!app) return updater::CheckOutcome{};
        return flow.check(*app, data_dir, stop);
      },
      stop);
}

void request_restart(const webview::App& app, const webview::MenuItem& update_item) {
  Result<std::string> data_dir = app.app_data_dir();
  Status requested = data_dir ? updater::write_restart_request(*data_dir) : failure(data_dir.error());
  if (requested) return;
  // The log first, so that whoever sees the entry's text finds the reason already written.
  if (data_dir) updater::append_update_log_line(*data_dir, "restart to update failed: " + requested.error().text());
  // Where a check's failure shows, and enabled still, so the restart can be asked for again.
  update_item.set_text(std::string(kRestartFailed));
}

}  // namespace orvane::shell
