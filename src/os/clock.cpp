/*
 * Sleeps out a whole duration by turning it into one deadline on the monotonic clock, which
 * changes to the wall clock do not move.
 */
#include "os/clock.h"

#include <time.h>

#include <cerrno>

namespace orvane::os {

void sleep_full(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  timespec deadline;
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  deadline.tv_sec += static_cast<time_t>(seconds.count());
  deadline.tv_nsec += static_cast<long>((duration - seconds).count());
  // Both nanosecond parts are below one second, so one carry is enough: 700000000 + 600000000
  // becomes one more second and 300000000. An unnormalised value would fail with EINVAL and end
  // the wait at once.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // An absolute deadline makes resuming after a signal exact.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace orvane::os
