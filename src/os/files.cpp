/*
 * Reads, writes, renames and removes files and folders through POSIX calls, turning errno into
 * returned errors. The bounded read and the writers that take a path go through open_regular,
 * which refuses links and special files before a byte is moved; read_file and read_file_in_chunks
 * open whatever the path leads to. replace_file joins write_file and rename_path under a random
 * name from unique_path. Tree removal goes by folder descriptor, with remove_tree_at and
 * for_each_entry_at calling each other once per nested folder.
 */
#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "os/entropy.h"
#include "os/error.h"
#include "os/exchange.h"

namespace orvane::os {

// write may take only part of the data, so the view shrinks by what was taken: 10 bytes with 4
// written leave 6 for the next round. Empty data makes no call and succeeds.
Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_syscall_failure("write");
    }
    if (written == 0) return failure("failed to write whole buffer");
    data.remove_prefix(static_cast<size_t>(written));
  }
  return ok();
}

namespace {

// Below the top, a name is resolved against its open parent folder, so renaming a folder higher up
// does not redirect the removal. A folder stays open while its contents go, so a deep tree costs
// one descriptor per level.
Status remove_tree_at(int parent_fd, const char* name) {
  struct stat info;
  if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return last_syscall_failure("fstatat", name);
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return last_syscall_failure("unlinkat", name);
    return ok();
  }
  TRY(for_each_entry_at(parent_fd, name, remove_tree_at));
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return last_syscall_failure("unlinkat", name);
  return ok();
}

// Opens `path` only when it is a regular file reached without a link at its last component.
// O_NONBLOCK keeps the open of a FIFO from waiting for its other end; it is dropped again
// once the entry is known to be a regular file, where it means nothing anyway.
Result<Fd> open_regular(const std::string& path, int flags, mode_t mode = 0) {
  // O_NOFOLLOW makes a link fail in the open itself, so it is reported as an open failure and not
  // as kNotRegularFile.
  Fd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.valid()) {
    // A FIFO without a reader refuses a non-blocking writer with ENXIO, a folder any writer.
    if (errno == ENXIO || errno == EISDIR) return failure(ErrorKind::not_regular_file, kNotRegularFile);
    return last_syscall_failure("open", path);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return last_syscall_failure("fstat", path);
  if (!S_ISREG(info.st_mode)) return failure(ErrorKind::not_regular_file, kNotRegularFile);
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return last_syscall_failure("fcntl", path);
  return fd;
}

}  // namespace

Status for_each_entry_at(int parent_fd, const char* name, const std::function<Status(int, const char*)>& visit) {
  int dir_fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return last_syscall_failure("openat", name);
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    auto failed = last_syscall_failure("fdopendir", name);
    ::close(dir_fd);
    return failed;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  while (true) {
    // readdir returns null both at the end and on a failure. Only errno tells them apart, so it
    // must be cleared before each call.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return last_syscall_failure("readdir", name);
      return ok();
    }
    std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    TRY(visit(::dirfd(dir), entry->d_name));
  }
}

Result<std::string> read_regular_file(const std::string& path, size_t max_bytes) {
  Fd fd = TRY(open_regular(path, O_RDONLY));
  // One byte past the bound tells a file of exactly the bound from a larger one.
  std::string data(max_bytes + 1, '\0');
  size_t filled = 0;
  while (filled < data.size()) {
    ssize_t got = ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_syscall_failure("read", path);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  // With a bound of 10 the buffer holds 11: a 10-byte file stops at 10 and passes, a longer one
  // fills all 11 and is refused.
  if (filled > max_bytes) return failure(ErrorKind::rejected, kFileTooLarge);
  data.resize(filled);
  return data;
}

// chunk_size must be positive: with 0, read returns 0 at once and that counts as the end of the
// file. A chunk may be shorter than chunk_size.
Status read_file_in_chunks(const std::string& path, size_t chunk_size,
                           const std::function<void(std::string_view)>& consume) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_syscall_failure("open", path);
  // Left uninitialised: every byte handed on was just read into it.
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk_size);
  while (true) {
    ssize_t got = ::read(fd.get(), buffer.get(), chunk_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_syscall_failure("read", path);
    }
    if (got == 0) return ok();
    consume(std::string_view(buffer.get(), static_cast<size_t>(got)));
  }
}

Result<std::string> read_file(const std::string& path) {
  std::string data;
  TRY(read_file_in_chunks(path, 65536, [&](std::string_view chunk) { data.append(chunk); }));
  return data;
}

Status write_file(const std::string& path, std::string_view data, mode_t mode) {
  // Truncated only once it is known to be a regular file: O_TRUNC would act before the check.
  Fd fd = TRY(open_regular(path, O_WRONLY | O_CREAT, mode));
  if (::ftruncate(fd.get(), 0) != 0) return last_syscall_failure("ftruncate", path);
  return write_all(fd.get(), data);
}

// The temporary name lies in the target's own folder because rename cannot cross file systems. A
// failed write skips the rename, and either failure leads to the unlink, whose own result is
// ignored so that the first error is returned.
Status replace_file(const std::string& path, std::string_view data, mode_t mode) {
  std::string temporary = TRY(unique_path(path + ".tmp-"));
  Status written = write_file(temporary, data, mode);
  if (written) written = rename_path(temporary, path);
  if (!written) (void)::unlink(temporary.c_str());
  return written;
}

Result<Fd> open_append(const std::string& path, mode_t mode) {
  return open_regular(path, O_WRONLY | O_CREAT | O_APPEND, mode);
}

Status append_file(const std::string& path, std::string_view data, mode_t mode) {
  Fd fd = TRY(open_append(path, mode));
  ssize_t written;
  do {
    written = ::write(fd.get(), data.data(), data.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return last_syscall_failure("write", path);
  // A short write is not continued, because another appender's record could land between the two
  // parts. The part already written stays in the file.
  if (static_cast<size_t>(written) != data.size()) return failure("failed to write whole buffer");
  return ok();
}

Status create_dir(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return last_syscall_failure("mkdir", path);
  return ok();
}

// Tries the folder itself first and climbs only on ENOENT. For "/a/b/c" with only "/a" present,
// the first mkdir fails, the call for "/a/b" creates that folder, and the second mkdir makes
// "/a/b/c".
Status create_dir_all(const std::string& path, mode_t mode) {
  if (path.empty()) return syscall_failure("mkdir", ENOENT, path);
  if (::mkdir(path.c_str(), mode) == 0) return ok();
  int error = errno;
  if (error == EEXIST) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ok();
    return syscall_failure("mkdir", EEXIST, path);
  }
  if (error != ENOENT) return syscall_failure("mkdir", error, path);
  std::string parent = parent_path(path);
  // parent_path gives "/" and "." back unchanged, so the climb ends here instead of recursing for
  // ever.
  if (parent == path) return syscall_failure("mkdir", error, path);
  TRY(create_dir_all(parent, mode));
  // Another process may have made the folder since the first try, so EEXIST is no failure here.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return last_syscall_failure("mkdir", path);
  return ok();
}

Status set_permissions(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return last_syscall_failure("chmod", path);
  return ok();
}

Result<mode_t> permissions_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return last_syscall_failure("stat", path);
  // Drops the file-type bits: 0100644 becomes 0644, while the set-user-ID, set-group-ID and sticky
  // bits stay.
  return info.st_mode & 07777;
}

Result<uint64_t> entry_size(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return last_syscall_failure("lstat", path);
  return static_cast<uint64_t>(info.st_size);
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_syscall_failure("unlink", path);
  return ok();
}

Status remove_all(const std::string& path) { return remove_tree_at(AT_FDCWD, path.c_str()); }

Status rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_syscall_failure("rename", from);
  return ok();
}

Status rename_without_replacing(const std::string& from, const std::string& to) {
  Status renamed = rename_exclusive(from, to);
  // Goes on to the hard link only when the failure is one of missing support. link itself refuses
  // a name already taken, so nothing at the new name is overwritten this way either.
  if (renamed || !exchange_unsupported(renamed.error())) return renamed;
  if (::link(from.c_str(), to.c_str()) != 0) return last_syscall_failure("link", from);
  if (::unlink(from.c_str()) != 0) return last_syscall_failure("unlink", from);
  return ok();
}

Status check_writable(const std::string& path) {
  // The effective identity decides, as it does for the renames that follow.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return last_syscall_failure("faccessat", path);
  return ok();
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A query that fails, for example below a folder without search permission, counts as nothing
// there.
bool entry_exists(const std::string& path) { return entry_kind(path).value_or(EntryKind::none) != EntryKind::none; }

Result<EntryKind> entry_kind(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    // Only ENOENT means that nothing is there. A path that runs through a regular file gives
    // ENOTDIR and is a failure.
    if (errno == ENOENT) return EntryKind::none;
    return last_syscall_failure("lstat", path);
  }
  if (S_ISREG(info.st_mode)) return EntryKind::regular;
  if (S_ISDIR(info.st_mode)) return EntryKind::directory;
  if (S_ISLNK(info.st_mode)) return EntryKind::link;
  return EntryKind::other;
}

Status remove_entry_if_present(const std::string& path) {
  if (TRY(entry_kind(path)) == EntryKind::none) return ok();
  return remove_all(path);
}

Result<std::string> unique_path(const std::string& prefix) {
  // Room for 16 digits and the ending null. The format pads with zeros, so 255 gives
  // 00000000000000ff.
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(TRY(random_u64())));
  return prefix + suffix;
}

Result<std::string> create_unique_dir(const std::string& prefix, mode_t mode) {
  // mkdir itself is the test for a free name, so two callers cannot both get the same one. A taken
  // name leads to a new draw.
  while (true) {
    std::string path = TRY(unique_path(prefix));
    if (::mkdir(path.c_str(), mode) == 0) return path;
    if (errno != EEXIST) return last_syscall_failure("mkdir", path);
  }
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return last_syscall_failure("opendir", path);
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // The end, or a failure to read further (errno then set): the listing stops here, and
      // the names read so far stand, without any entries after the failure.
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

Result<std::string> canonical_path(const std::string& path) {
  // realpath allocates its result when given a null buffer, so the text must go back through free.
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), ::free);
  if (!resolved) return last_syscall_failure("realpath", path);
  return std::string(resolved.get());
}

// Slashes that lead the name are dropped: "/a/" and "//b" give "/a/b". An empty base still gets
// its slash, so "b" becomes "/b".
std::string join_path(std::string_view base, std::string_view name) {
  std::string joined(base);
  if (joined.empty() || joined.back() != '/') joined += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  joined += name;
  return joined;
}

std::string parent_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// "/a/b/" gives "b". A lone "/" is not stripped, and as nothing follows its slash the name is
// empty.
std::string file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace orvane::os
