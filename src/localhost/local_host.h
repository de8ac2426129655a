#pragma once
// The record of the local host this run started last, shared by the supervisor, the exit
// path and the restart watcher.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "base/result.h"
#include "base/thread_safety.h"
#include "os/guardian.h"

namespace orvane::localhost {

/// The raw wait status of a local host whose guardian ended first: the kernel kills it then
/// (the guardian's children die with it), and nobody is left to learn its status.
inline constexpr int32_t kEndedWithGuardian = 9;  // signal: 9 (SIGKILL)

struct LocalHostProcess {
  int32_t pid = 0;
  /// Raw wait status, once the supervisor has seen the process end.
  std::optional<int32_t> exit_status;
  /// The guardian that started it and learns of its end; none for a child of our own.
  std::shared_ptr<os::Guardian> owner;

  /// The process as a child, waited for through its owner.
  os::Child child() const;
};

/// The program holds one for its whole run and hands it to whoever needs it. Not movable:
/// threads share it by reference.
class LocalHost {
 public:
  struct Slot {
    bool broken = false;
    std::optional<LocalHostProcess> process;
    /// The application is ending or restarting: the local host is not started again.
    bool stopping = false;
  };

  /// Without a guardian, the first launch starts one of its own.
  explicit LocalHost(std::shared_ptr<os::Guardian> guardian = nullptr) : guardian_(std::move(guardian)) {}
  LocalHost(const LocalHost&) = delete;
  LocalHost& operator=(const LocalHost&) = delete;

  /// Runs `step` under the lock, held only for that step. A step that throws marks the
  /// slot broken, as a poisoned lock would be.
  template <class F>
  decltype(auto) with_slot(F&& step) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    try {
      return step(slot_);
    } catch (...) {
      slot_.broken = true;
      throw;
    }
  }

  /// The owner of the local host's tree and of the tools that provision it, so that they
  /// end with the application however it ends.
  /// A new one once the last has ended.
  Result<std::shared_ptr<os::Guardian>> guardian() EXCLUDES(guardian_mutex_);

  /// The supervisor has stopped restarting a local host that keeps stopping; from now on
  /// `request_retry` is heard.
  void give_up() EXCLUDES(mutex_);
  /// "Open Orvane": one more try, if the supervisor has given up; nothing otherwise.
  void request_retry() EXCLUDES(mutex_);
  /// Waits until a retry is asked for after `give_up`; false when `stop` comes first.
  bool wait_for_retry(const std::stop_token& stop) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  Slot slot_ GUARDED_BY(mutex_);
  std::condition_variable_any retry_asked_;
  bool given_up_ GUARDED_BY(mutex_) = false;
  bool retry_ GUARDED_BY(mutex_) = false;
  // Apart from the slot: starting a guardian forks, which the exit path's stop, under the
  // slot's lock, should not wait for.
  Mutex guardian_mutex_;
  std::shared_ptr<os::Guardian> guardian_ GUARDED_BY(guardian_mutex_);
};

enum class ExitPoll { broken, exited, not_exited };

struct PollResult {
  ExitPoll state = ExitPoll::not_exited;
  int32_t status = 0;  // raw wait status when exited
};

/// Non-blocking check whether the recorded process has ended.
PollResult poll_exit(LocalHost& local_host);

/// Waits until the recorded process ends and records its raw wait status
/// (`kEndedWithGuardian` when its guardian ends first). Nothing when `stop` comes first, the
/// slot is broken or empty, or no guardian watches the process.
std::optional<int32_t> wait_for_exit(LocalHost& local_host, const std::stop_token& stop);

/// SIGTERM to the recorded process group, unless nothing was recorded, its exit was seen,
/// or the slot is broken. Nothing waits. The local host is not started again afterwards.
void stop_local_host(LocalHost& local_host);

}  // namespace orvane::localhost
