#include "webview/gtk/main_loop.h"

#include <glib.h>

namespace orvane::webview::gtk {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool MainLoopQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (!dispatch_scheduled_) {
    dispatch_scheduled_ = true;
    // An idle source rather than g_main_context_invoke: invoke runs at once when called on
    // the main thread, which would overtake tasks queued before it.
    source_id_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::dispatch, this, nullptr);
  }
  return true;
}

int MainLoopQueue::dispatch(void* self) {
  static_cast<MainLoopQueue*>(self)->run_pending();
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::run_pending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    dispatch_scheduled_ = false;
    source_id_ = 0;
    batch.swap(tasks_);
  }
  // Tasks posted while this batch runs go to a later dispatch, after the batch: order holds.
  // A task that closes the queue (the loop's end) releases the rest of the batch unrun.
  for (auto& task : batch) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
    }
    task();
  }
}

void MainLoopQueue::close() {
  std::deque<std::function<void()>> released;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    released.swap(tasks_);
    if (dispatch_scheduled_) g_source_remove(source_id_);
    dispatch_scheduled_ = false;
    source_id_ = 0;
  }
  // Destroyed outside the lock: a closure's destruction may wake a thread that posts again.
}

void queue_on_main_loop(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

}  // namespace orvane::webview::gtk
