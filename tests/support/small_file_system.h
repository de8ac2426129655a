#pragma once
// A tmpfs of a few megabytes mounted on a temporary folder, for tests of a full disk. Mounting
// needs root (or the capability to mount); where it is refused, `mounted()` is false and
// `refusal()` says why, and the test skips with that reason.
#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace orvane::testing {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(uint64_t bytes);
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem();

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  const std::string& path() const { return mount_point_.path(); }
  std::string operator/(const std::string& name) const { return mount_point_ / name; }

  /// Every entry below the mount point, one a line in a stable order, with the kind, size
  /// and modification time of each that is not a folder: two snapshots are equal when
  /// nothing was written.
  std::string snapshot() const;

 private:
  TempDir mount_point_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace orvane::testing
