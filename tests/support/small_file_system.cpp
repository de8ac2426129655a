/*
 * Mounts a size-limited tmpfs on a temporary folder, lists its contents for comparison and
 * unmounts it, each by running a system program as a child process.
 */
#include "support/small_file_system.h"

#include <algorithm>
#include <vector>

#include "os/spawn.h"

namespace orvane::testing {

SmallFileSystem::SmallFileSystem(uint64_t bytes) {
  auto output = os::run_and_capture(
      {.program = "/bin/mount",
       .args = {"-t", "tmpfs", "-o", "size=" + std::to_string(bytes) + ",mode=0700", "tmpfs", mount_point_.path()}});
  mounted_ = output && os::exited_successfully(output->status);
  if (!mounted_) refusal_ = "cannot mount a tmpfs here: " + (output ? output->err : output.error().text());
}

SmallFileSystem::~SmallFileSystem() {
  // This body runs before mount_point_ is destroyed, so the tmpfs is detached before TempDir
  // removes the folder. The lazy form (-l) detaches it even while something still holds a file
  // open there.
  if (mounted_) (void)os::run_and_wait({.program = "/bin/umount", .args = {"-l", mount_point_.path()}});
}

std::string SmallFileSystem::snapshot() const {
  auto output =
      os::run_and_capture({.program = "/usr/bin/find",
                           .args = {path(), "-type", "d", "-printf", "%P/\\n", "-o", "-printf", "%P %y %s %T@\\n"},
                           .env_overrides = {{"LC_ALL", "C"}}});
  if (!output || !os::exited_successfully(output->status)) return "<find failed>";
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = output->out.find('\n', start)) != std::string::npos; start = end + 1) {
    // Each line keeps its newline, so the sorted lines join without a separator.
    lines.push_back(output->out.substr(start, end - start + 1));
  }
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line;
  return joined;
}

}  // namespace orvane::testing
