/*
 * Opens a path, takes the size from the descriptor and maps that many bytes. A null address_ marks
 * the empty state, shared by default-constructed, moved-from and zero-length objects. Moves leave
 * the source in that state, so two destructors never unmap the same range.
 */
#include "os/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

#include "os/error.h"
#include "os/fd.h"
#include "os/prefaulted_map.h"

namespace orvane::os {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The old mapping must go before its address is overwritten, or it would leak.
    unmap();
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
  if (address_ != nullptr) ::munmap(address_, size_);
  address_ = nullptr;
  size_ = 0;
}

namespace {

struct OpenRegularFile {
  Fd fd;
  size_t size;
};

Result<OpenRegularFile> open_regular_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_syscall_failure("open", path);
  struct stat info{};
  // Asking the descriptor instead of the path ties type and size to the file actually opened, even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return last_syscall_failure("fstat", path);
  if (!S_ISREG(info.st_mode)) return failure(ErrorKind::not_regular_file, path + " is not a regular file");
  return OpenRegularFile{std::move(fd), static_cast<size_t>(info.st_size)};
}

Result<void*> map_whole(const Fd& fd, size_t length, const std::string& path) {
  void* address = map_prefaulted(fd.get(), length);
  // MAP_FAILED is not null, so unmap would take it for a mapping if it got through.
  if (address == MAP_FAILED) return last_syscall_failure("mmap", path);
  return address;
}

}  // namespace

Result<MappedFile> map_file(const std::string& path) {
  const OpenRegularFile file = TRY(open_regular_file(path));
  MappedFile mapped;
  // mmap refuses a length of 0 with EINVAL.
  if (file.size == 0) return mapped;
  mapped.address_ = TRY(map_whole(file.fd, file.size, path));
  mapped.size_ = file.size;
  return mapped;
}

}  // namespace orvane::os
