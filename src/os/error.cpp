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

std::string last_error_text() { return error_text(errno); }

}  // namespace orvane::os
