#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/clock.h"
#include "os/error.h"
#include "os/folder_watch.h"
#include "os/workers.h"

namespace orvane::os {

Result<FolderWatch> FolderWatch::open(const std::string& folder, std::string name) {
  Fd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify.valid()) return last_syscall_failure("inotify_init1");
  if (::inotify_add_watch(inotify.get(), folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    return last_syscall_failure("inotify_add_watch", folder);
  }
  Fd stopped(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!stopped.valid()) return last_syscall_failure("eventfd");
  return FolderWatch(std::move(inotify), std::move(stopped), std::move(name));
}

bool FolderWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  bool named = false;
  while (true) {
    ssize_t length = ::read(events_.get(), buffer, sizeof buffer);
    if (length <= 0) return named;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // An overflowed queue may have dropped the entry's own event: count it as a change.
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name)) named = true;
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool FolderWatch::wait(std::chrono::nanoseconds limit, const std::stop_token& stop) {
  std::stop_callback on_stop(stop, [this] { (void)::eventfd_write(stopped_.get(), 1); });
  const MonotonicClock::time_point deadline = MonotonicClock::now() + limit;
  while (!stop.stop_requested()) {
    if (drain()) return true;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - MonotonicClock::now());
    if (left.count() <= 0) return false;
    pollfd watched[2] = {{events_.get(), POLLIN, 0}, {stopped_.get(), POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(std::min<int64_t>(left.count(), 60'000))) < 0 && errno != EINTR) {
      // Nothing can be watched now: the pause is slept out as without a watch.
      (void)sleep_unless_stopped(left, stop);
      return false;
    }
    // The counter is emptied so a later wait starts clear; this one sees the stop itself.
    eventfd_t ignored = 0;
    if ((watched[1].revents & POLLIN) != 0) (void)::eventfd_read(stopped_.get(), &ignored);
  }
  return false;
}

}  // namespace orvane::os
