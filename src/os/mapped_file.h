#pragma once
// A whole file seen as bytes without reading it into a buffer of our own.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::os {

/// A read-only, private mapping of one file, unmapped when dropped. The pages are the page
/// cache's own, so nothing is copied or zero-filled, and they are faulted in up front because
/// the one reader walks every byte.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(address_), size_}; }

 private:
  friend Result<MappedFile> map_file(const std::string& path);
  void unmap();

  void* address_ = nullptr;
  size_t size_ = 0;
};

/// Maps the regular file at `path`. An empty file gives an empty view.
Result<MappedFile> map_file(const std::string& path);

}  // namespace orvane::os
