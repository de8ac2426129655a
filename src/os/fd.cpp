/*
 * Closes, copies and creates descriptors, handing each new one to an Fd.
 */
#include "os/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/cloexec.h"
#include "os/error.h"

namespace orvane::os {

void Fd::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Without this the destructor would close the number again, by then perhaps another file's.
    fd_ = -1;
  }
}

Result<Fd> duplicate(const Fd& fd) {
  int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return last_syscall_failure("fcntl");
  return Fd(copy);
}

Result<Pipe> make_pipe() {
  int fds[2];
  if (open_pipe(fds) != 0) return last_syscall_failure("pipe");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace orvane::os
