/*
 * Measures used and free space and makes file changes survive a crash. write_file_durably relies
 * on sync_path twice, for the new file and then for its folder, and sync_path flushes through
 * open_for_sync. space_used walks a tree recursively through folder descriptors.
 */
#include "os/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "os/error.h"
#include "os/fd.h"
#include "os/files.h"

namespace orvane::os {
namespace {

Result<uint64_t> space_used_at(int parent_fd, const char* name) {
  struct stat info;
  if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return last_syscall_failure("fstatat", name);
  // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
  // bytes. A sparse file so counts less than its length.
  uint64_t used = static_cast<uint64_t>(info.st_blocks) * 512;
  if (!S_ISDIR(info.st_mode)) return used;
  TRY(for_each_entry_at(parent_fd, name, [&](int folder_fd, const char* entry) -> Status {
    used += TRY(space_used_at(folder_fd, entry));
    return ok();
  }));
  return used;
}

}  // namespace

Result<Fd> open_for_sync(const std::string& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from holding the open.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return last_syscall_failure("open", path);
  return fd;
}

Status sync_path(const std::string& path) {
  Fd fd = TRY(open_for_sync(path));
  if (::fsync(fd.get()) != 0) return last_syscall_failure("fsync", path);
  return ok();
}

Status write_file_durably(const std::string& path, std::string_view data, mode_t mode) {
  std::string temporary = TRY(unique_path(path + ".tmp-"));
  auto written = [&]() -> Status {
    // The order matters: renaming before the flush could leave the path naming a file whose data
    // never reached the disk.
    TRY(write_file(temporary, data, mode));
    TRY(sync_path(temporary));
    return rename_path(temporary, path);
  }();
  if (!written) {
    (void)remove_file(temporary);
    return written;
  }
  // If this flush fails, an error is returned although path already holds the new data.
  return sync_path(parent_path(path));
}

Result<uint64_t> free_space(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return last_syscall_failure("statvfs", path);
  // The blocks kept for the superuser are left out: an update must not need them.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

Result<dev_t> file_system_of(const std::string& path) {
  struct stat info;
  // stat follows a link, so the answer is for its target.
  if (::stat(path.c_str(), &info) != 0) return last_syscall_failure("stat", path);
  return info.st_dev;
}

Result<uint64_t> space_used(const std::string& path) {
  if (TRY(entry_kind(path)) == EntryKind::none) return 0;
  return space_used_at(AT_FDCWD, path.c_str());
}

}  // namespace orvane::os
