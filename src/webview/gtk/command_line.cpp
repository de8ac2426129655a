#include "webview/gtk/command_line.h"

#include "os/files.h"

namespace orvane::webview::gtk {

std::vector<std::string> own_arguments() {
  // The program's entry takes no arguments, so they are read back from the kernel's record.
  auto raw = os::read_file("/proc/self/cmdline");
  std::vector<std::string> arguments;
  if (!raw) return arguments;
  size_t start = 0;
  while (start < raw->size()) {
    size_t end = raw->find('\0', start);
    if (end == std::string::npos) end = raw->size();
    arguments.push_back(raw->substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace orvane::webview::gtk
