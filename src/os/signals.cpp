#include "os/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "os/cloexec.h"
#include "os/error.h"

namespace orvane::os {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Where a quit signal goes: a pipe's write end, or -1 for the process's end.
std::atomic<int> quit_signal_target{-1};

void on_quit_signal(int) {
  int target = quit_signal_target.load();
  if (target < 0) ::_exit(0);
  int saved = errno;
  char byte = 1;
  // The pipe does not block: when it is full, a quit is already waiting to be read.
  (void)!::write(target, &byte, 1);
  errno = saved;
}

}  // namespace

void ignore_broken_pipe() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
}

Status signal_process_group(pid_t group, int signal_number) {
  if (group <= 0) return syscall_failure("killpg", ESRCH);
  if (::killpg(group, signal_number) != 0) return last_syscall_failure("killpg");
  return ok();
}

void end_quietly_on_quit_signals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_quit_signal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (int signal_number : kQuitSignals) ::sigaction(signal_number, &action, nullptr);
}

Result<QuitSignals> QuitSignals::open() {
  int ends[2];
  if (open_pipe(ends, true) != 0) return last_syscall_failure("pipe");
  QuitSignals signals{Fd(ends[0]), Fd(ends[1])};
  end_quietly_on_quit_signals();
  quit_signal_target.store(signals.write_end_.get());
  return signals;
}

QuitSignals::~QuitSignals() {
  // Hand the signals back only when they are still ours; a moved-from object has no pipe.
  int mine = write_end_.get();
  if (mine >= 0) quit_signal_target.compare_exchange_strong(mine, -1);
}

void QuitSignals::drain() const {
  char buffer[64];
  while (::read(read_end_.get(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace orvane::os
