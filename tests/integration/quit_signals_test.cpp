// Quit signals in a real child process: an ordinary end with status 0 before an event loop
// takes them and after it lets them go, one byte on its pipe in between.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "os/signals.h"

namespace orvane::os {
namespace {

// Exit codes the child gives when it outlives the signal.
constexpr int kSignalReadFromPipe = 7;
constexpr int kSignalLost = 8;

// Runs `body` in a forked child and gives its raw wait status.
int status_of_child(const std::function<void()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(kSignalLost);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(QuitSignals, EndTheProcessWithStatusZeroUnlessALoopTakesThem) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // Before any loop.
    int early = status_of_child([&] {
      end_quietly_on_quit_signals();
      ::raise(signal_number);
    });
    EXPECT_TRUE(exited_with(early, 0)) << early;

    // While a loop takes them: the process goes on, and the signal is a byte to read.
    int taken = status_of_child([&] {
      auto signals = QuitSignals::open();
      if (!signals) return;
      ::raise(signal_number);
      pollfd readable{signals->readable(), POLLIN, 0};
      if (::poll(&readable, 1, 10000) != 1) return;
      signals->drain();
      // Drained: nothing more to read until the next signal.
      if (::poll(&readable, 1, 0) != 0) return;
      ::_exit(kSignalReadFromPipe);
    });
    EXPECT_TRUE(exited_with(taken, kSignalReadFromPipe)) << taken;

    // After the loop let them go.
    int late = status_of_child([&] {
      {
        auto signals = QuitSignals::open();
      }
      ::raise(signal_number);
    });
    EXPECT_TRUE(exited_with(late, 0)) << late;
  }
}

}  // namespace
}  // namespace orvane::os
