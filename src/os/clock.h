#pragma once
#include <chrono>

namespace orvane::os {

/// The clock every wait and limit of the program counts with.
using MonotonicClock = std::chrono::steady_clock;

}  // namespace orvane::os
