#pragma once
#include <cstdint>

#include "base/result.h"

namespace orvane::os {

/// Eight bytes from the operating system's entropy source; no weaker fallback.
Result<uint64_t> random_u64();

}  // namespace orvane::os
