#pragma once
// A read-only mapping whose pages are read in when it is made, for a reader that will walk
// every byte anyway.
#include <cstddef>

namespace orvane::os {

/// Maps the first `length` bytes of `fd`, read-only and private. MAP_FAILED with errno set
/// when the system refuses.
void* map_prefaulted(int fd, size_t length);

}  // namespace orvane::os
