/*
 * Makes the one-step renames with renamex_np, and refuses the Linux exchange without trying any
 * call.
 */
#include <stdio.h>

#include <cerrno>

#include "os/error.h"
#include "os/exchange.h"

namespace orvane::os {

Status exchange_paths_macos(const std::string& a, const std::string& b) {
  // The failure names only `a`, even when `b` is the path at fault.
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) return last_syscall_failure("renamex_np", a);
  return ok();
}

Status exchange_paths_linux(const std::string& a, const std::string&) {
  // ENOSYS makes `exchange_unsupported` true for this refusal.
  return syscall_failure("renameat2", ENOSYS, a);
}

Status rename_exclusive(const std::string& from, const std::string& to) {
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) != 0) return last_syscall_failure("renamex_np", from);
  return ok();
}

}  // namespace orvane::os
