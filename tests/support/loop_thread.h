#pragma once
// Runs an application's event loop on a thread of its own, so the test's thread can act as
// a worker of the program and as its user.
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace orvane::testing {

class LoopThread {
 public:
  /// Starts `run`, which blocks until the loop ends and gives its exit code. `stop` asks
  /// the loop to end; the destructor uses it when the test has not waited for the end.
  LoopThread(std::function<int()> run, std::function<void()> stop);
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;
  /// Stops a loop still running; aborts when it does not end within ten seconds, since the
  /// loop would outlive what it refers to.
  ~LoopThread();

  /// The exit code once the loop has ended, or nothing when `timeout` passes first.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  std::function<void()> stop_;
  std::future<int> code_;
  std::thread thread_;
  std::optional<int> result_;
};

}  // namespace orvane::testing
