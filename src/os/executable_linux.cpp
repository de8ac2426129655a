/*
 * Finds the running program through the link /proc/self/exe, reading its target once and keeping
 * that answer for the life of the process.
 */
#include <limits.h>
#include <unistd.h>

#include "os/error.h"
#include "os/executable.h"

namespace orvane::os {
namespace {

Result<std::string> read_executable_link() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0) return last_syscall_failure("readlink", "/proc/self/exe");
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

Result<std::string> current_executable_path() {
  // A failed first reading is kept as well.
  static const Result<std::string> path = read_executable_link();
  return path;
}

std::string running_program_file() { return "/proc/self/exe"; }

}  // namespace orvane::os
