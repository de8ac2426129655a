#include "localhost/host_origin.h"

namespace orvane::localhost {

void HostOrigin::set(const url::Url& address) {
  std::lock_guard lock(mutex_);
  origin_ = address.origin();
}

bool HostOrigin::is(const std::string& origin) const {
  std::lock_guard lock(mutex_);
  // An address without an origin of its own ("null") is never the local host's.
  return !origin_.empty() && origin_ != "null" && origin == origin_;
}

}  // namespace orvane::localhost
