#pragma once
// File-system operations. Every failure carries the system error's text.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

/// Reads a whole file as bytes.
Result<std::string> read_file(const std::string& path);
/// Reads a file from start to end through one buffer of `chunk_size` bytes, handing each
/// filled part to `consume`, so memory stays flat however large the file.
Status read_file_in_chunks(const std::string& path, size_t chunk_size,
                           const std::function<void(std::string_view)>& consume);
/// Creates or truncates `path` and writes `data` with one write loop.
Status write_file(const std::string& path, std::string_view data, mode_t mode = 0666);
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
/// Success when this process may create and remove entries in the folder `path`.
Status check_writable(const std::string& path);
/// True when a status query succeeds, following links.
bool exists(const std::string& path);
/// True when anything is at the path, a link included whether or not its target exists.
bool entry_exists(const std::string& path);
/// Names in the folder in the order the system's listing yields them ("." and ".." left out).
Result<std::vector<std::string>> list_dir(const std::string& path);
/// Absolute path with every link resolved.
Result<std::string> canonical_path(const std::string& path);
Result<mode_t> permissions_of(const std::string& path);

/// Joins two path pieces with one slash.
std::string join_path(std::string_view base, std::string_view name);
/// The path without its last component ("/a/b" -> "/a"; "/a" -> "/").
std::string parent_path(std::string_view path);
/// The last component of a path.
std::string file_name(std::string_view path);

}  // namespace orvane::os
