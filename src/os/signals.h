#pragma once
#include <sys/types.h>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

/// Makes a write to a closed connection fail with an error instead of ending the process.
void ignore_broken_pipe();

/// Sends `signal_number` to the process group whose id is `group`.
Status signal_process_group(pid_t group, int signal_number);

/// From now on SIGTERM, SIGINT and SIGHUP end the process with status 0 at once, unless a
/// `QuitSignals` lives to hand them to an event loop. The first thing a program does, so
/// that a quit signal is an ordinary end at every moment of its life.
void end_quietly_on_quit_signals();

/// While it lives, a quit signal is one byte on `readable()` instead of the process's end,
/// so an event loop can run the whole exit. When it goes, quit signals end the process
/// again. The latest one made receives them.
class QuitSignals {
 public:
  static Result<QuitSignals> open();
  QuitSignals(QuitSignals&& other) noexcept = default;
  QuitSignals& operator=(QuitSignals&& other) noexcept = default;
  ~QuitSignals();

  int readable() const { return read_end_.get(); }
  /// Takes every byte waiting, so the descriptor is readable only for signals still to come.
  void drain() const;

 private:
  QuitSignals(Fd read_end, Fd write_end) : read_end_(std::move(read_end)), write_end_(std::move(write_end)) {}
  Fd read_end_;
  Fd write_end_;
};

}  // namespace orvane::os
