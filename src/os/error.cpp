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

}  // namespace orvane::os
