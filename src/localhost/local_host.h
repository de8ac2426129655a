#pragma once
// The record of the one local host this run starts, shared by the supervisor, the exit
// path and the restart watcher.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "os/launcher.h"
#include "webview/app.h"

namespace orvane::localhost {

struct LocalHostProcess {
  int32_t pid = 0;
  /// Raw wait status, once the supervisor has seen the process end.
  std::optional<int32_t> exit_status;
};

/// Application-wide state, registered empty by setup.
class LocalHost {
 public:
  struct Slot {
    bool broken = false;
    std::optional<LocalHostProcess> process;
  };

  LocalHost() = default;
  /// For registration as application-wide state, before any thread shares the slot: the
  /// slot and the launcher move, the new value gets a lock of its own.
  LocalHost(LocalHost&& other) noexcept : slot_(std::move(other.slot_)), launcher_(std::move(other.launcher_)) {}
  LocalHost& operator=(LocalHost&&) = delete;
  /// Runs `step` under the lock, held only for that step. A step that throws marks the
  /// slot broken, as a poisoned lock would be.
  template <class F>
  auto with_slot(F&& step) -> decltype(step(std::declval<Slot&>())) {
    std::lock_guard lock(mutex_);
    try {
      return step(slot_);
    } catch (...) {
      slot_.broken = true;
      throw;
    }
  }

  /// Starts the local host so that it dies with the application, or with this record.
  os::Launcher& launcher() { return *launcher_; }

 private:
  std::mutex mutex_;
  Slot slot_;
  std::unique_ptr<os::Launcher> launcher_ = std::make_unique<os::Launcher>();
};

enum class ExitPoll { broken, exited, not_exited };

struct PollResult {
  ExitPoll state = ExitPoll::not_exited;
  int32_t status = 0;  // raw wait status when exited
};

/// Non-blocking check whether the recorded process has ended.
PollResult poll_exit(LocalHost& local_host);

/// SIGTERM to the recorded process group, unless nothing was recorded, its exit was seen,
/// or the slot is broken. Nothing waits.
void stop_local_host(const webview::App& app);
void stop_local_host(LocalHost& local_host);

}  // namespace orvane::localhost
