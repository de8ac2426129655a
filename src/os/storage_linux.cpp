/*
 * Flushes the whole file system that holds a path, through a descriptor opened on it.
 */
#include <unistd.h>

#include "os/error.h"
#include "os/storage.h"

namespace orvane::os {

Status sync_file_system(const std::string& path) {
  Fd fd = TRY(open_for_sync(path));
  if (::syncfs(fd.get()) != 0) return last_syscall_failure("syncfs", path);
  return ok();
}

}  // namespace orvane::os
