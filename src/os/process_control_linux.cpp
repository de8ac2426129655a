/*
 * Wraps Linux process and signal calls, mostly one call to a function. The exception is
 * list_children, which formats a /proc path, reads the kernel's list of child pids and parses it
 * by hand. It works in two static buffers, so two calls must not overlap within a process.
 */
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/process_control.h"

namespace orvane::os {
namespace {

// Static, so that nothing is allocated in the guardian.
char g_children_text[65536];
char g_children_path[64];

// Writes `value`, which must not be negative, at `at` and moves `at` past it, without a
// terminating zero. Digits come out lowest first: 407 is stored as 7, 0, 4 and copied back in
// reverse. The do-while gives 0 its one digit.
void append_decimal(char*& at, long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *at++ = digits[--count];
}

}  // namespace

void exec_searching_path(char* const argv[], char* const envp[]) { ::execvpe(argv[0], argv, envp); }

const char* const kParentEndSignalCall = "prctl";

bool signal_on_parent_end(int signal_number) { return ::prctl(PR_SET_PDEATHSIG, signal_number) == 0; }

void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

void set_process_name(const char* name) { ::prctl(PR_SET_NAME, name); }

// ~0u is the highest unsigned number, so the range has no upper end.
void close_descriptors_from(int lowest) { ::close_range(static_cast<unsigned>(lowest), ~0u, 0); }

size_t list_children(pid_t* into, size_t capacity) {
  char* at = g_children_path;
  const char prefix[] = "/proc/self/task/";
  ::memcpy(at, prefix, sizeof prefix - 1);
  at += sizeof prefix - 1;
  append_decimal(at, ::getpid());
  ::memcpy(at, "/children", sizeof "/children");
  int fd = ::open(g_children_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t length = 0;
  ssize_t got;
  while (length < sizeof g_children_text - 1 &&
         (got = ::read(fd, g_children_text + length, sizeof g_children_text - 1 - length)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += static_cast<size_t>(got);
  }
  ::close(fd);
  size_t count = 0;
  long value = 0;
  bool in_number = false;
  for (size_t i = 0; i <= length && count < capacity; ++i) {
    // The blank supplied at i == length closes a number that ends with the text: "12 345" yields
    // 12 at its own blank and 345 at this one.
    char c = i < length ? g_children_text[i] : ' ';
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      in_number = true;
    } else if (in_number) {
      into[count++] = static_cast<pid_t>(value);
      value = 0;
      in_number = false;
    }
  }
  return count;
}

int open_signal_events(const sigset_t& signals) { return ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK); }

void drain_signal_events(int events_fd) {
  signalfd_siginfo info;
  // The descriptor is non-blocking, so read fails with EAGAIN once nothing is pending, which ends
  // the loop.
  while (::read(events_fd, &info, sizeof info) > 0) {
  }
}

const char* signal_abbreviation(int signal_number) { return ::sigabbrev_np(signal_number); }

}  // namespace orvane::os
