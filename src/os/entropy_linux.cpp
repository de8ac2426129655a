/*
 * Fills a 64-bit value from getrandom and returns it only once all eight bytes have arrived.
 */
#include <sys/random.h>

#include <cerrno>

#include "os/entropy.h"
#include "os/error.h"

namespace orvane::os {

Result<uint64_t> random_u64() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t filled = 0;
  while (filled < sizeof value) {
    // A short read resumes where it stopped: after 3 bytes the next call asks for 5.
    ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_syscall_failure("getrandom");
    }
    filled += static_cast<size_t>(got);
  }
  return value;
}

}  // namespace orvane::os
