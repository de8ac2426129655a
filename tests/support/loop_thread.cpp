/*
 * Wraps the loop in a packaged task, so its exit code, or an exception it throws, reaches the
 * waiting side through a future.
 */
#include "support/loop_thread.h"

#include <cstdio>
#include <cstdlib>

namespace orvane::testing {

LoopThread::LoopThread(std::function<int()> run, std::function<void()> stop) : stop_(std::move(stop)) {
  std::packaged_task<int()> task(std::move(run));
  code_ = task.get_future();
  thread_ = std::thread(std::move(task));
}

LoopThread::~LoopThread() {
  if (!wait(std::chrono::milliseconds(0))) {
    stop_();
    if (!wait(std::chrono::seconds(10))) {
      std::fputs("the event loop did not end within ten seconds of a stop request\n", stderr);
      std::abort();
    }
  }
  thread_.join();
}

std::optional<int> LoopThread::wait(std::chrono::milliseconds timeout) {
  if (result_) return result_;
  if (code_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  // A future's value can be taken only once, so it is kept for later calls, including the
  // destructor's.
  result_ = code_.get();
  return result_;
}

}  // namespace orvane::testing
