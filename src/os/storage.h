#pragma once
// What a power cut may lose and how much room a file system has left: flushes, writes that
// are whole or absent after a crash, and free and used space.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/fd.h"

namespace orvane::os {

/// Opens `path` for flushing: for reading, which a folder needs.
Result<Fd> open_for_sync(const std::string& path);

/// Flushes one file's data, or one folder's entries, to the disk (fsync).
Status sync_path(const std::string& path);

/// Flushes everything written to the file system that holds `path` (syncfs): one call in
/// place of one per file, for a freshly unpacked tree.
Status sync_file_system(const std::string& path);

/// Replaces `path` so that after a crash it holds either its old content or `data`, never
/// a part: written to a temporary file beside it, flushed, renamed over it, and the folder
/// flushed so the rename itself survives. A link at `path` is replaced, not followed.
Status write_file_durably(const std::string& path, std::string_view data, mode_t mode = 0666);

/// Bytes this process may still write on the file system that holds `path`.
Result<uint64_t> free_space(const std::string& path);

/// Names the file system that holds `path`; equal for two paths on one file system.
Result<dev_t> file_system_of(const std::string& path);

/// Bytes a tree takes on its file system (allocated blocks, links not followed); a
/// missing path takes none.
Result<uint64_t> space_used(const std::string& path);

}  // namespace orvane::os
