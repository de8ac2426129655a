#pragma once
// The one line both launch benchmarks print at their first finished load. The wall clock is
// used because the starting point is taken by the script that runs them, right before it
// replaces itself with the program: only a clock shared across processes can join the two.
#include <chrono>
#include <cstdio>

/// Prints "finished_at <seconds since the epoch, microseconds>" and flushes at once, so the
/// figure is out before any teardown.
inline void print_load_finished_stamp() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  std::printf("finished_at %lld.%06lld\n", static_cast<long long>(micros / 1000000),
              static_cast<long long>(micros % 1000000));
  std::fflush(stdout);
}
