#pragma once
// The origin the window was last sent to for the local host's interface: the one place
// whose pages get what only the product's own pages may have.
#include <mutex>
#include <string>

#include "base/url.h"

namespace orvane::localhost {

/// Application-wide state, registered by setup and set at each hand-off.
class HostOrigin {
 public:
  HostOrigin() = default;
  /// For registration as application-wide state, before any thread shares it.
  HostOrigin(HostOrigin&& other) noexcept : origin_(std::move(other.origin_)) {}
  HostOrigin& operator=(HostOrigin&&) = delete;

  /// From now on the local host is at the origin of `address`.
  void set(const url::Url& address);
  /// True when `origin` ("http://localhost:8123") is exactly the local host's.
  bool is(const std::string& origin) const;

 private:
  mutable std::mutex mutex_;
  std::string origin_;
};

}  // namespace orvane::localhost
