#pragma once
#include <chrono>

namespace orvane::os {

using MonotonicClock = std::chrono::steady_clock;

/// Sleeps the whole duration; an interruption by a signal resumes for the time that remains.
void sleep_full(std::chrono::nanoseconds duration);

}  // namespace orvane::os
