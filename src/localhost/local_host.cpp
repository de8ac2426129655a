/*
 * Follows the local host's process to its end and handles the request to try again after giving
 * up. poll_exit looks without waiting, and wait_for_exit blocks on the guardian; both store the
 * exit status in the slot, where later calls find it. The retry flags form a separate exchange
 * under mutex_: give_up opens it, request_retry answers, and wait_for_retry consumes the answer.
 */
#include "localhost/local_host.h"

#include <signal.h>

#include "os/signals.h"
#include "os/spawn.h"

namespace orvane::localhost {

Result<std::shared_ptr<os::Guardian>> LocalHost::guardian() {
  // Held while the guardian starts, so two callers at once cannot start two. If the start fails,
  // the next call tries again.
  MutexLock lock(guardian_mutex_);
  // A guardian that was killed took its tree with it; what starts next needs a new one.
  if (!guardian_ || guardian_->lost()) guardian_ = TRY(os::Guardian::start());
  return guardian_;
}

os::Child LocalHostProcess::child() const {
  os::Child child;
  child.pid = pid;
  child.owner = owner;
  return child;
}

PollResult poll_exit(LocalHost& local_host) {
  return local_host.with_slot([](LocalHost::Slot& slot) -> PollResult {
    if (slot.broken) return {ExitPoll::broken};
    if (!slot.process) return {ExitPoll::not_exited};
    if (slot.process->exit_status) return {ExitPoll::exited, *slot.process->exit_status};
    Result<std::optional<int>> ended = slot.process->child().try_wait();
    // A failed query and "still running" both fall through to the guardian: once that is lost, the
    // host counts as ended and gets a status in place of the real one.
    if (ended && *ended) {
      slot.process->exit_status = **ended;
    } else if (slot.process->owner && slot.process->owner->lost()) {
      slot.process->exit_status = kEndedWithGuardian;
    } else {
      return {ExitPoll::not_exited};
    }
    return {ExitPoll::exited, *slot.process->exit_status};
  });
}

void LocalHost::give_up() {
  MutexLock lock(mutex_);
  given_up_ = true;
  // Drops a leftover request, so only one made after this point counts.
  retry_ = false;
}

void LocalHost::request_retry() {
  MutexLock lock(mutex_);
  if (!given_up_) return;
  retry_ = true;
  retry_asked_.notify_all();
}

bool LocalHost::wait_for_retry(const std::stop_token& stop) {
  MutexLock lock(mutex_);
  // The wait lets go of the lock meanwhile and holds it again whenever it looks.
  if (!retry_asked_.wait(mutex_, stop, [this] {
        mutex_.assert_held();
        return retry_;
      })) {
    return false;
  }
  // Both flags are cleared, so another retry takes a new give_up followed by a new request.
  given_up_ = false;
  retry_ = false;
  return true;
}

std::optional<int32_t> wait_for_exit(LocalHost& local_host, const std::stop_token& stop) {
  std::optional<LocalHostProcess> watched =
      local_host.with_slot([](LocalHost::Slot& slot) { return slot.broken ? std::nullopt : slot.process; });
  if (!watched) return std::nullopt;
  if (watched->exit_status) return watched->exit_status;
  if (!watched->owner) return std::nullopt;
  // Waits on a copy, outside with_slot, so the slot may change meanwhile.
  Result<std::optional<int>> ended = watched->owner->wait_for(watched->pid, stop);
  int32_t status = kEndedWithGuardian;
  if (ended && *ended) {
    status = **ended;
  } else if (!watched->owner->lost()) {
    // The wait ended without a status while the guardian lives, so no exit is known and the slot
    // stays untouched.
    return std::nullopt;
  }
  local_host.with_slot([&](LocalHost::Slot& slot) {
    // A host launched during the wait has another pid and must not receive its predecessor's
    // status.
    if (slot.process && slot.process->pid == watched->pid) slot.process->exit_status = status;
  });
  return status;
}

void stop_local_host(LocalHost& local_host) {
  local_host.with_slot([](LocalHost::Slot& slot) {
    // Set before the checks, so the intent to stop is recorded even when there is no process to
    // signal.
    slot.stopping = true;
    // After an exit the system may reuse the id, and the signal could hit a stranger's process
    // group.
    if (slot.broken || !slot.process || slot.process->exit_status) return;
    (void)os::signal_process_group(slot.process->pid, SIGTERM);
  });
}

}  // namespace orvane::localhost
