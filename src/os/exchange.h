#pragma once
// Renames the file system makes in one step: exchanging two entries, so that each path names
// one of the two whole entries at every moment, whenever the process is killed; and taking a
// name only if it is free. Each platform's own calls sit in exchange_linux.cpp and
// exchange_mac.cpp; the other platform's exchange is refused as an unknown call is.
#include <string>

#include "base/result.h"

namespace orvane::os {

/// Linux's renameat2 with RENAME_EXCHANGE. Refused with EINVAL where the file system cannot
/// exchange (NFS, CIFS/SMB, exFAT, FAT before Linux 6.0, most FUSE file systems) and with
/// ENOSYS by kernels before 3.15; ext4, XFS, Btrfs, F2FS and tmpfs exchange.
Status exchange_paths_linux(const std::string& a, const std::string& b);

/// macOS's renamex_np with RENAME_SWAP (APFS and HFS+ swap; other volumes refuse). Where
/// that call does not exist, refused with ENOSYS as an old kernel refuses an unknown call.
Status exchange_paths_macos(const std::string& a, const std::string& b);

/// Renames `from` to `to` in one step only if nothing is at `to` (EEXIST otherwise), so
/// two callers can never both take one name: Linux's renameat2 with RENAME_NOREPLACE,
/// macOS's renamex_np with RENAME_EXCL. Refused as an exchange is where that cannot be done.
Status rename_exclusive(const std::string& from, const std::string& to);

/// True for the errors by which a system says it cannot exchange at all (EINVAL, ENOSYS,
/// ENOTSUP), as opposed to a failure of this particular exchange.
bool exchange_unsupported(const Error& error);

}  // namespace orvane::os
