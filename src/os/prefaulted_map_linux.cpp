/*
 * MAP_POPULATE reads the pages in during mmap, sparing later page faults.
 */
#include <sys/mman.h>

#include "os/prefaulted_map.h"

namespace orvane::os {

void* map_prefaulted(int fd, size_t length) {
  return ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
}

}  // namespace orvane::os
