#include "webview/main_thread_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvane::webview {

namespace {

struct Outcome {
  std::mutex mutex;
  std::condition_variable settled_signal;
  bool settled = false;
  bool ran = false;
};

// Lives inside the posted closure: when the closure is destroyed, run or not, the waiter
// is released. A loop that drops its queue at the end thereby wakes everyone waiting on it.
class Settler {
 public:
  explicit Settler(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}
  Settler(const Settler&) = delete;
  Settler& operator=(const Settler&) = delete;
  ~Settler() {
    std::lock_guard lock(outcome_->mutex);
    outcome_->settled = true;
    outcome_->settled_signal.notify_all();
  }
  void mark_ran() {
    std::lock_guard lock(outcome_->mutex);
    outcome_->ran = true;
  }

 private:
  std::shared_ptr<Outcome> outcome_;
};

}  // namespace

bool call_on_main_thread(Backend& backend, std::function<void()> task) {
  if (backend.on_main_thread()) {
    task();
    return true;
  }
  auto outcome = std::make_shared<Outcome>();
  auto settler = std::make_shared<Settler>(outcome);
  bool posted = backend.post([task = std::move(task), settler = std::move(settler)]() mutable {
    task();
    settler->mark_ran();
    // Release the waiter now rather than when the loop gets round to destroying the closure.
    settler.reset();
  });
  if (!posted) return false;
  std::unique_lock lock(outcome->mutex);
  outcome->settled_signal.wait(lock, [&] { return outcome->settled; });
  return outcome->ran;
}

}  // namespace orvane::webview
