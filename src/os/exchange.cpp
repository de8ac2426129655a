#include "os/exchange.h"

#include <cerrno>
#include <cstdio>

#if defined(__linux__)
#include <fcntl.h>
#endif

#include "os/error.h"

namespace orvane::os {

Status exchange_paths_linux(const std::string& a, const std::string& b) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return last_system_failure();
  return ok();
#else
  (void)a, (void)b;
  return system_failure(ENOSYS);
#endif
}

Status exchange_paths_macos(const std::string& a, const std::string& b) {
#if defined(__APPLE__)
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) return last_system_failure();
  return ok();
#else
  (void)a, (void)b;
  return system_failure(ENOSYS);
#endif
}

bool exchange_unsupported(const Error& error) {
  return error.os_error() == EINVAL || error.os_error() == ENOSYS || error.os_error() == ENOTSUP;
}

}  // namespace orvane::os
