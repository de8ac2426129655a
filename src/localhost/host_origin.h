#pragma once
// The origin the window was last sent to for the local host's interface: the one place
// whose pages get what only the product's own pages may have.
#include <string>

#include "base/thread_safety.h"
#include "base/url.h"

namespace orvane::localhost {

/// Held by the program for its whole run: set by the hand-off on the supervisor's thread,
/// read by the window's notification rule on the main thread.
class HostOrigin {
 public:
  HostOrigin() = default;
  HostOrigin(const HostOrigin&) = delete;
  HostOrigin& operator=(const HostOrigin&) = delete;

  /// From now on the local host is at the origin of `address`.
  void set(const url::Url& address) EXCLUDES(mutex_);
  /// True when `origin` ("http://localhost:8123") is exactly the local host's.
  bool is(const std::string& origin) const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  std::string origin_ GUARDED_BY(mutex_);
};

}  // namespace orvane::localhost
