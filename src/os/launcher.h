#pragma once
// Children that must not outlive their starter. The kernel sends a child's parent-death
// signal when the thread that forked it ends, so such children are started from a thread
// owned here: they get the signal when the process dies or when this launcher goes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/result.h"
#include "os/spawn.h"

namespace orvane::os {

class Launcher {
 public:
  Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  /// Ends the launcher's thread, which sends every child started here its parent-death signal.
  ~Launcher();

  /// `spawn(options)` carried out on the launcher's thread.
  Result<Child> spawn(const SpawnOptions& options);

 private:
  void serve(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> requests_;
  std::jthread thread_;
};

}  // namespace orvane::os
