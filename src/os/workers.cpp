#include "os/workers.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "os/error.h"

namespace orvane::os {

Workers::~Workers() { (void)stop_and_join(); }

bool Workers::spawn(std::string name, std::function<void(std::stop_token)> body) {
  std::list<Worker> reaped;
  std::unique_lock lock(shared_->mutex);
  if (stopping_) return false;
  // A finished thread keeps its stack until it is joined; without this, each short task the
  // application ever ran would hold one until the end.
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (*it->finished) reaped.splice(reaped.end(), workers_, it);
    it = next;
  }
  Worker& worker = workers_.emplace_back(Worker{std::move(name), std::make_shared<bool>(false), {}});
  try {
    worker.thread = std::jthread(
        [shared = shared_, finished = worker.finished, body = std::move(body)](std::stop_token stop) mutable {
          {
            // What the body holds goes with it, before the worker counts as finished: a joiner
            // then waits for nothing but the unlock below.
            auto run = std::move(body);
            run(stop);
          }
          std::lock_guard done(shared->mutex);
          *finished = true;
          shared->finished_signal.notify_all();
        });
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error_text(error.code().value()).c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  lock.unlock();
  // Each has only its last unlock left, which it can take now that the lock is free.
  for (Worker& finished : reaped) finished.thread.join();
  return true;
}

std::vector<std::string> Workers::stop_and_join(std::chrono::milliseconds bound) {
  std::list<Worker> taken;
  std::vector<bool> finished;
  {
    std::unique_lock lock(shared_->mutex);
    stopping_ = true;
    for (Worker& worker : workers_) worker.thread.request_stop();
    auto all_finished = [this] {
      for (const Worker& worker : workers_) {
        if (!*worker.finished) return false;
      }
      return true;
    };
    shared_->finished_signal.wait_for(lock, bound, all_finished);
    taken.swap(workers_);
    for (const Worker& worker : taken) finished.push_back(*worker.finished);
  }
  std::vector<std::string> stuck;
  size_t index = 0;
  for (Worker& worker : taken) {
    // A finished worker has only its last unlock left to do, so joining it cannot hang.
    if (finished[index++]) {
      worker.thread.join();
    } else {
      stuck.push_back(worker.name);
      worker.thread.detach();
    }
  }
  return stuck;
}

bool sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace orvane::os
