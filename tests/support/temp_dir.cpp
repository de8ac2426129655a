#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

#include "os/files.h"

namespace orvane::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvane-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave read-only folders behind; give the owner its rights back first.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null";
  (void)std::system(command.c_str());
  (void)os::remove_all(path_);
}

}  // namespace orvane::testing
