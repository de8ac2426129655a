/*
 * Runs every spawn on one long-lived thread: a caller queues a closure and blocks on its future
 * until that thread has run it.
 */
#include "os/launcher.h"

#include <future>

namespace orvane::os {

Launcher::Launcher() : thread_([this](std::stop_token stop) { serve(stop); }) {}

Launcher::~Launcher() {
  thread_.request_stop();
  thread_.join();
}

Result<Child> Launcher::spawn(const SpawnOptions& options) {
  std::promise<Result<Child>> started;
  auto result = started.get_future();
  {
    std::lock_guard lock(mutex_);
    requests_.push_back([&options, &started] { started.set_value(os::spawn(options)); });
  }
  wake_.notify_one();
  return result.get();
}

void Launcher::serve(const std::stop_token& stop) {
  while (true) {
    std::function<void()> request;
    {
      std::unique_lock lock(mutex_);
      // With a stop requested, this still returns true while requests remain, so the queue is
      // emptied before the thread ends.
      if (!wake_.wait(lock, stop, [this] { return !requests_.empty(); })) return;
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    request();
  }
}

}  // namespace orvane::os
