#pragma once
// The one owner of an application's worker threads. Each worker gets a stop token; the
// owner asks them all to stop and joins them, waiting no longer than a bound for workers
// stuck in a call that cannot be interrupted (a download, a child that will not end).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane::os {

class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  /// Stops and joins whatever still runs, with the default bound.
  ~Workers();

  /// Starts `body` on a thread of its own, first joining the workers that have finished, so
  /// that their threads are not held until the end. False, and nothing started, once
  /// stopping has begun. When the system refuses a thread the process ends with "failed to
  /// spawn thread" and the system error on the standard error stream.
  bool spawn(std::string name, std::function<void(std::stop_token)> body);

  /// Asks every worker to stop, then joins each that ends within `bound`. Gives the names of
  /// those still running then; they are left to end with the process, which must then end
  /// without running static destructors under them.
  std::vector<std::string> stop_and_join(std::chrono::milliseconds bound = kDefaultBound);

  /// How long stopping waits by default: longer than any interruptible step of a worker.
  static constexpr std::chrono::milliseconds kDefaultBound{2000};

 private:
  // Shared with the threads, which may outlive the owner when they are left running.
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished_signal;
  };
  struct Worker {
    std::string name;
    std::shared_ptr<bool> finished;  // guarded by Shared::mutex
    std::jthread thread;
  };

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::list<Worker> workers_;  // guarded by Shared::mutex
  bool stopping_ = false;      // guarded by Shared::mutex
};

/// Sleeps for `duration` or until `stop` is requested; true when the whole duration passed.
bool sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop);

}  // namespace orvane::os
