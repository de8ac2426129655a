/*
 * Makes the one-step renames with renameat2, and refuses the macOS exchange with an error that
 * `exchange_unsupported` recognises.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "os/error.h"
#include "os/exchange.h"

namespace orvane::os {

Status exchange_paths_linux(const std::string& a, const std::string& b) {
  // Both entries must exist already; a missing one fails with ENOENT.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return last_syscall_failure("renameat2", a);
  return ok();
}

Status exchange_paths_macos(const std::string& a, const std::string&) {
  return syscall_failure("renamex_np", ENOSYS, a);
}

Status rename_exclusive(const std::string& from, const std::string& to) {
  // The kernel checks `to` and renames in one call, so no other process can take the name in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return last_syscall_failure("renameat2", from);
  }
  return ok();
}

}  // namespace orvane::os
