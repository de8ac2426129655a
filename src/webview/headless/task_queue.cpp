#include "webview/headless/task_queue.h"

namespace orvane::webview::headless {

bool TaskQueue::push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
  }
  available_.notify_one();
  return true;
}

std::function<void()> TaskQueue::pop() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !tasks_.empty(); });
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

void TaskQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // The closures are destroyed here, outside the lock: their destructors may post.
}

}  // namespace orvane::webview::headless
