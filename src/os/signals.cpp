#include "os/signals.h"

#include <signal.h>

#include <cstring>

#include "os/error.h"

namespace orvane::os {

void ignore_broken_pipe() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
}

Status signal_process_group(pid_t group, int signal_number) {
  if (group <= 0) return system_failure(ESRCH);
  if (::killpg(group, signal_number) != 0) return last_system_failure();
  return ok();
}

}  // namespace orvane::os
