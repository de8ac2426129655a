#pragma once
// The headless event loop's queue: tasks from any thread, taken in posting order by the
// thread that runs the loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orvane::webview::headless {

class TaskQueue {
 public:
  /// Queues `task`; false once the queue is closed.
  bool push(std::function<void()> task);
  /// Waits for the next task.
  std::function<void()> pop();
  /// Refuses every later task and drops the queued ones, so closures that hold the
  /// application are released and whoever waits on them learns they will never run.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

}  // namespace orvane::webview::headless
