#include "os/error.h"

#include <cerrno>
#include <cstring>

namespace orvane::os {

std::string error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::unexpected<Error> system_failure(int error_number) {
  return failure(Error(ErrorKind::system, error_text(error_number), error_number));
}

std::unexpected<Error> last_system_failure() { return system_failure(errno); }

std::unexpected<Error> syscall_failure(std::string call, int error_number, std::string path) {
  return failure(Error::from_syscall(std::move(call), error_number, error_text(error_number), std::move(path)));
}

std::unexpected<Error> last_syscall_failure(const char* call, const std::string& path) {
  // Read before any string is built, which may change errno.
  int error_number = errno;
  return syscall_failure(call, error_number, path);
}

}  // namespace orvane::os
