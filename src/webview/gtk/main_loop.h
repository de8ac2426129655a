#pragma once
// Posting work to the GTK main loop from any thread.
#include <deque>
#include <functional>
#include <mutex>

namespace orvane::webview::gtk {

/// Tasks for the default main context, run in posting order from whichever thread they came.
/// The queue is ours rather than GLib's, so that when the loop has ended every task still
/// waiting can be released (its closure destroyed, unrun) instead of lingering for ever.
class MainLoopQueue {
 public:
  MainLoopQueue() = default;
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;
  ~MainLoopQueue() { close(); }

  /// Queues `task`; false once the queue is closed.
  bool post(std::function<void()> task);
  /// Takes no more tasks and releases those still waiting.
  void close();

 private:
  static int dispatch(void* self);
  void run_pending();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool dispatch_scheduled_ = false;
  bool closed_ = false;
  unsigned source_id_ = 0;
};

/// Queues `task` on the default main context once, outside any queue: for the backend's own
/// deferred clean-ups, which must run even after the queue has closed. The closure is freed
/// when the source goes, run or not.
void queue_on_main_loop(std::function<void()> task);

}  // namespace orvane::webview::gtk
