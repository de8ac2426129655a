#include "localhost/local_host.h"

#include <signal.h>

#include "os/signals.h"
#include "os/spawn.h"

namespace orvane::localhost {

PollResult poll_exit(LocalHost& local_host) {
  return local_host.with_slot([](LocalHost::Slot& slot) -> PollResult {
    if (slot.broken) return {ExitPoll::broken};
    if (!slot.process) return {ExitPoll::not_exited};
    if (slot.process->exit_status) return {ExitPoll::exited, *slot.process->exit_status};
    Result<std::optional<int>> ended = os::try_wait(slot.process->pid);
    if (!ended || !*ended) return {ExitPoll::not_exited};
    slot.process->exit_status = **ended;
    return {ExitPoll::exited, **ended};
  });
}

void stop_local_host(LocalHost& local_host) {
  local_host.with_slot([](LocalHost::Slot& slot) {
    if (slot.broken || !slot.process || slot.process->exit_status) return;
    (void)os::signal_process_group(slot.process->pid, SIGTERM);
  });
}

void stop_local_host(const webview::App& app) {
  if (std::shared_ptr<LocalHost> local_host = app.try_state<LocalHost>()) stop_local_host(*local_host);
}

}  // namespace orvane::localhost
