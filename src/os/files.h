#pragma once
// File-system operations. Every failure carries the system error's text.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

/// The text of a read or write whose entry is a folder, a FIFO, a device or a socket; its
/// kind is `ErrorKind::not_regular_file`.
inline constexpr const char* kNotRegularFile = "not a regular file";
/// The failure of a bounded read of a larger file.
inline constexpr const char* kFileTooLarge = "file too large";

/// Calls `visit(folder_fd, entry)` for each entry of the folder `name` in `parent_fd`
/// (AT_FDCWD: `name` is a path), "." and ".." left out. The folder is opened without
/// following a link at `name`; the first failure, the walk's or `visit`'s, ends the walk.
Status for_each_entry_at(int parent_fd, const char* name, const std::function<Status(int, const char*)>& visit);

/// Reads a whole file as bytes.
Result<std::string> read_file(const std::string& path);
/// Reads a file from start to end through one buffer of `chunk_size` bytes, handing each
/// filled part to `consume`, so memory stays flat however large the file.
Status read_file_in_chunks(const std::string& path, size_t chunk_size,
                           const std::function<void(std::string_view)>& consume);
/// Reads a regular file of at most `max_bytes` whole. A link at the last component, a FIFO,
/// a device or a larger file is a failure, found without blocking and without reading more
/// than one byte past the bound.
Result<std::string> read_regular_file(const std::string& path, size_t max_bytes);

// The writers below never follow a link at the last component and never open anything but
// a regular file: a link planted in the file's place is a failure, not a way to send our
// writes elsewhere, and a FIFO there cannot block the writer.

/// Writes all of `data` to the open file `fd` at its current offset.
Status write_all(int fd, std::string_view data);
/// Creates or truncates `path` and writes `data` with one write loop.
Status write_file(const std::string& path, std::string_view data, mode_t mode = 0666);
/// Writes `data` to a fresh temporary file beside `path` and renames it into place, so a
/// reader sees the old content or the new, never part of it. The temporary file does not
/// outlive a failure.
Status replace_file(const std::string& path, std::string_view data, mode_t mode = 0666);
/// Appends `data` in a single write call, so concurrent appenders keep whole records.
Status append_file(const std::string& path, std::string_view data, mode_t mode = 0666);
/// Opens for appending, creating with `mode` (before the file-creation mask).
Result<Fd> open_append(const std::string& path, mode_t mode);
/// Creates one folder; its parent must exist.
Status create_dir(const std::string& path, mode_t mode = 0777);
/// Creates a folder with every missing parent; an existing folder is fine.
Status create_dir_all(const std::string& path, mode_t mode = 0777);
Status set_permissions(const std::string& path, mode_t mode);
Status remove_file(const std::string& path);
/// Removes a file, or a folder with everything inside it. Links are removed, not followed.
Status remove_all(const std::string& path);
Status rename_path(const std::string& from, const std::string& to);
/// Renames `from` to `to` only if nothing is at `to`: EEXIST otherwise, decided by the file
/// system in one step, so two callers can never both take one name. Where the file system
/// cannot rename that way, a hard link and the removal of the old name do the same.
Status rename_without_replacing(const std::string& from, const std::string& to);
/// Success when this process may create and remove entries in the folder `path`.
Status check_writable(const std::string& path);
/// True when a status query succeeds, following links.
bool exists(const std::string& path);
/// True when anything is at the path, a link included whether or not its target exists.
bool entry_exists(const std::string& path);

enum class EntryKind { none, regular, directory, link, other };
/// What the entry at `path` itself is, a link not followed; `none` when nothing is there.
Result<EntryKind> entry_kind(const std::string& path);
/// Removes whatever entry is at `path` (a link itself, not its target; a folder with its
/// contents); nothing there is success.
Status remove_entry_if_present(const std::string& path);
/// `prefix` followed by 16 random hexadecimal digits: a name no other attempt will use.
Result<std::string> unique_path(const std::string& prefix);
/// Creates a folder at a fresh `unique_path(prefix)`; gives its path.
Result<std::string> create_unique_dir(const std::string& prefix, mode_t mode = 0777);
/// Names in the folder in the order the system's listing yields them ("." and ".." left out).
Result<std::vector<std::string>> list_dir(const std::string& path);
/// Absolute path with every link resolved.
Result<std::string> canonical_path(const std::string& path);
Result<mode_t> permissions_of(const std::string& path);
/// The size in bytes of the entry at `path`, a link not followed.
Result<uint64_t> entry_size(const std::string& path);

/// Joins two path pieces with one slash.
std::string join_path(std::string_view base, std::string_view name);
/// The path without its last component ("/a/b" -> "/a"; "/a" -> "/").
std::string parent_path(std::string_view path);
/// The last component of a path.
std::string file_name(std::string_view path);

}  // namespace orvane::os
