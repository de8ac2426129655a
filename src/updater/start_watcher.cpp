#include "updater/start_watcher.h"

#include <charconv>
#include <thread>

#include "manifest/data_folder.h"
#include "os/clock.h"
#include "os/exchange.h"
#include "os/files.h"
#include "os/spawn.h"
#include "updater/update_log.h"
#include "updater/update_trial.h"

namespace orvane::updater {
namespace {

// Whether the trial `trial` opened is still open and undecided.
bool still_on_trial(const std::string& data_dir, const UpdateTrial& trial) {
  std::optional<UpdateTrial> now = read_update_trial(data_dir);
  return now && now->version == trial.version && now->bundle == trial.bundle;
}

// Puts the kept bundle back at the bundle's path. Where the file system cannot exchange,
// two renames do it, the failed release moved aside first and back if the second fails.
Status put_previous_back(const StartWatch& watch, const std::string& kept) {
  auto exchanged = watch.exchange_paths(kept, watch.bundle);
  if (exchanged || !os::exchange_unsupported(exchanged.error())) return exchanged;
  std::string failed = kept + ".failed";
  TRY(os::rename_path(watch.bundle, failed));
  auto placed = os::rename_path(kept, watch.bundle);
  if (!placed) {
    (void)os::rename_path(failed, watch.bundle);
    return placed;
  }
  return os::rename_path(failed, kept);
}

int roll_back(const StartWatch& watch, UpdateTrial trial, const std::string& status, int ended_pid) {
  // Written before the exchange, so that a start after this watcher was killed knows the
  // release failed and finishes the rollback instead of trying the release again.
  trial.did_not_start = status;
  (void)write_update_trial(watch.data_dir, trial);
  std::string kept = manifest::DataFolder(watch.data_dir).previous_bundle();
  if (auto back = put_previous_back(watch, kept); !back) {
    append_update_log_line(watch.data_dir, "update to " + trial.version + " did not start (" + status +
                                               "); could not put " + trial.previous_version + " back (" +
                                               back.error().text() + ")");
    return 1;
  }
  finish_rollback(watch.data_dir, trial);
  os::ToolCall start = watch.relaunch(watch.bundle, ended_pid);
  (void)os::spawn_detached({.program = start.program, .args = start.args});
  (void)os::remove_all(kept);
  return 0;
}

}  // namespace

os::ToolCall start_watcher_call(const std::string& program, const std::string& data_dir, const std::string& bundle,
                                int old_pid) {
  return {program, {std::string(kStartWatcherArgument), data_dir, bundle, std::to_string(old_pid)}};
}

std::optional<StartWatch> start_watch_from_arguments(int argc, const char* const* argv) {
  if (argc != 5 || argv[1] != kStartWatcherArgument) return std::nullopt;
  std::string_view pid_text = argv[4];
  int pid = 0;
  auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return std::nullopt;
  return StartWatch{.data_dir = argv[2], .bundle = argv[3], .old_pid = pid};
}

int watch_update_start(const StartWatch& watch) {
  std::optional<UpdateTrial> trial = read_update_trial(watch.data_dir);
  os::ToolCall start = watch.relaunch(watch.bundle, watch.old_pid);
  auto child = os::spawn({.program = start.program, .args = start.args});
  if (!trial || trial->bundle != watch.bundle || trial->did_not_start) return child ? 0 : 1;
  if (!child) return roll_back(watch, *trial, child.error().text(), watch.old_pid);

  const auto started = os::MonotonicClock::now();
  for (;;) {
    auto ended = child->try_wait();
    if (!ended || *ended) {
      // A version that proved itself and ended afterwards is not rolled back.
      if (!still_on_trial(watch.data_dir, *trial)) return 0;
      std::string status = ended ? os::describe_wait_status(**ended) : ended.error().text();
      return roll_back(watch, *trial, status, child->pid);
    }
    // The new version closed the trial itself once its window reached a healthy host.
    if (!still_on_trial(watch.data_dir, *trial)) return 0;
    if (os::MonotonicClock::now() - started >= watch.proving_time) {
      confirm_update_started(watch.data_dir, trial->version);
      return 0;
    }
    std::this_thread::sleep_for(watch.poll_interval);
  }
}

}  // namespace orvane::updater
