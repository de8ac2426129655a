/*
 * Keeps a growing list of records under one mutex and wakes waiting threads after each addition.
 * Queries return copies, so a result does not change as the log grows.
 */
#include "webview/headless/recorder.h"

#include <algorithm>

namespace orvane::webview::headless {

bool matches(const Record& record, Action action, const std::string& subject) {
  return record.action == action && (subject.empty() || record.subject == subject);
}

void Recorder::add(Record record) {
  {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
  }
  changed_.notify_all();
}

std::vector<Record> Recorder::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<Record> Recorder::records_of(Action action, const std::string& subject) const {
  std::lock_guard lock(mutex_);
  std::vector<Record> found;
  for (const Record& record : records_) {
    if (matches(record, action, subject)) found.push_back(record);
  }
  return found;
}

bool Recorder::wait_for(const Predicate& predicate, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before any waiting, so records already in the log count. It runs with
  // mutex_ held and must not call the recorder.
  return changed_.wait_for(lock, timeout, [&] { return predicate(records_); });
}

bool Recorder::wait_for_count(Action action, size_t count, std::chrono::milliseconds timeout,
                              const std::string& subject) const {
  return wait_for(
      [&](const std::vector<Record>& records) {
        // Counts from the start of the log: to await a second show when one is already there, pass
        // 2.
        auto found = std::count_if(records.begin(), records.end(),
                                   [&](const Record& record) { return matches(record, action, subject); });
        return static_cast<size_t>(found) >= count;
      },
      timeout);
}

}  // namespace orvane::webview::headless
