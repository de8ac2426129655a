#pragma once
// The entries of a folder tree as a bundle is made of: files with their modes, folders and
// links; read without following links, written without replacing anything.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/fd.h"
#include "os/files.h"

namespace orvane::os {

struct EntryInfo {
  EntryKind kind = EntryKind::none;
  /// Permission bits (07777).
  mode_t mode = 0;
  uint64_t size = 0;
};

/// What the entry at `path` itself is, a link not followed.
Result<EntryInfo> entry_info(const std::string& path);
/// The target text of the link at `path`.
Result<std::string> read_link(const std::string& path);
/// Makes a link at `path` pointing at `target`; an existing entry there is a failure.
Status create_link(const std::string& target, const std::string& path);
/// Creates a regular file that must not exist yet, for writing, with `mode` (before the
/// file-creation mask).
Result<Fd> create_new_file(const std::string& path, mode_t mode);

}  // namespace orvane::os
