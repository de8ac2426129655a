/*
 * Wraps system calls on a single path, turning a failed call into an error that carries the call's
 * name and the path.
 */
#include "os/tree_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "os/error.h"

namespace orvane::os {

Result<EntryInfo> entry_info(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return last_syscall_failure("lstat", path);
  // The mask drops the file-type bits, which the tests below read from `info` instead; a socket,
  // pipe or device matches none of them and stays `other`.
  EntryInfo entry{.kind = EntryKind::other, .mode = info.st_mode & 07777, .size = static_cast<uint64_t>(info.st_size)};
  if (S_ISREG(info.st_mode)) entry.kind = EntryKind::regular;
  if (S_ISDIR(info.st_mode)) entry.kind = EntryKind::directory;
  if (S_ISLNK(info.st_mode)) entry.kind = EntryKind::link;
  return entry;
}

Result<std::string> read_link(const std::string& path) {
  std::vector<char> buffer(256);
  while (true) {
    // `readlink` adds no terminator and shows a cut only by filling the buffer, so a target of
    // exactly 256 bytes takes a second pass with 512.
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return last_syscall_failure("readlink", path);
    // A full buffer may have cut the target short: try again with a larger one.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

Status create_link(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) return last_syscall_failure("symlink", path);
  return ok();
}

Result<Fd> create_new_file(const std::string& path, mode_t mode) {
  // `O_EXCL` makes the existence check and the creation one step; a link at `path` fails it too,
  // even a dangling one.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return last_syscall_failure("open", path);
  return fd;
}

}  // namespace orvane::os
