#pragma once
// A wait that ends early when a named entry appears or is rewritten in one folder, so a
// poller can look again at once instead of sleeping out its pause.
#include <chrono>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

class FolderWatch {
 public:
  /// Watches `folder` for `name` being created, closed after writing or renamed into place.
  static Result<FolderWatch> open(const std::string& folder, std::string name);

  /// Waits until the entry changed, `limit` passed or `stop` was requested; true when the
  /// entry changed. A change before this call but after open() counts.
  bool wait(std::chrono::nanoseconds limit, const std::stop_token& stop);

 private:
  FolderWatch(Fd events, Fd stopped, std::string name)
      : events_(std::move(events)), stopped_(std::move(stopped)), name_(std::move(name)) {}
  // Reads the queued events; true when one names the entry.
  bool drain();

  Fd events_;
  // A stop request writes to this counter, which each wait watches beside the folder.
  Fd stopped_;
  std::string name_;
};

}  // namespace orvane::os
