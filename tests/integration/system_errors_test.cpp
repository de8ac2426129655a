// A failure of the system layer keeps the call that failed and the path it was given, while
// its text stays the system's description alone. Real files, sockets, processes and a real
// guardian.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "os/error.h"
#include "os/files.h"
#include "os/guardian.h"
#include "os/mapped_file.h"
#include "os/shared_library.h"
#include "os/signals.h"
#include "os/socket.h"
#include "os/spawn.h"
#include "os/storage.h"
#include "os/tree_entries.h"
#include "support/temp_dir.h"

namespace orvane::os {
namespace {

using namespace std::chrono_literals;

// Lets calls with different result types share one table: the value is dropped, while the error is
// handed on whole, with the call and path the test compares.
template <class T>
Status status_of(Result<T> result) {
  if (!result) return failure(result.error());
  return ok();
}

TEST(SystemErrors, KeepTheCallAndThePath) {
  testing::TempDir tmp;
  const std::string none = tmp / "none";
  ASSERT_TRUE(write_file(tmp / "file", "x"));
  Result<std::shared_ptr<Guardian>> guardian = Guardian::start();
  ASSERT_TRUE(guardian) << guardian.error();
  // Port 0 lets the system choose. The listener must live until the table has run, since it is
  // what keeps the port taken.
  Result<Fd> taken = listen_loopback(0);
  ASSERT_TRUE(taken) << taken.error();
  const uint16_t taken_port = local_port(*taken).value_or(0);
  // A port that was free a moment ago, and that nobody listens on now.
  const uint16_t closed_port = [] {
    // The listener is closed when the lambda returns, which leaves a port with nobody behind it. A
    // failure gives 0, caught by the assertion below.
    Result<Fd> listener = listen_loopback(0);
    return listener ? local_port(*listener).value_or(0) : uint16_t{0};
  }();
  ASSERT_NE(closed_port, 0);

  struct Case {
    std::string name;
    // The steps run only in the loop below and capture by reference, so the folder, the guardian
    // and the listener must outlive it.
    std::function<Status()> step;
    int os_error;
    std::string call, path;
  };
  // A missing program and a missing folder both give ENOENT; only the call, `execve` or `chdir`,
  // tells them apart, and a start through the guardian must report the same as a plain one.
  // `killpg` with group 0 would signal the caller's own group, so the expected ESRCH means that 0
  // is turned down. Process 1 is no child of the guardian, hence ECHILD.
  const std::vector<Case> cases = {
      {"flush of a missing file", [&] { return sync_path(none); }, ENOENT, "open", none},
      {"free space of a missing folder", [&] { return status_of(free_space(none)); }, ENOENT, "statvfs", none},
      {"mapping of a missing file", [&] { return status_of(map_file(none)); }, ENOENT, "open", none},
      {"link read of a file", [&] { return status_of(read_link(tmp / "file")); }, EINVAL, "readlink", tmp / "file"},
      {"signal to no group", [] { return signal_process_group(0, SIGTERM); }, ESRCH, "killpg", ""},
      {"listener on a taken port", [&] { return status_of(listen_loopback(taken_port)); }, EADDRINUSE, "bind", ""},
      {"connection to a closed port", [&] { return status_of(connect_tcp("127.0.0.1", closed_port, 5s)); },
       ECONNREFUSED, "connect", ""},
      {"start of a missing program", [&] { return status_of(spawn({.program = none})); }, ENOENT, "execve", none},
      {"start in a missing folder", [&] { return status_of(spawn({.program = "/bin/true", .working_dir = none})); },
       ENOENT, "chdir", none},
      {"guardian's start of a missing program", [&] { return status_of(spawn({.program = none, .owner = *guardian})); },
       ENOENT, "execve", none},
      {"guardian's start in a missing folder",
       [&] { return status_of(spawn({.program = "/bin/true", .working_dir = none, .owner = *guardian})); }, ENOENT,
       "chdir", none},
      {"guardian's wait for a process it never started", [&] { return status_of((*guardian)->try_wait(1)); }, ECHILD,
       "waitpid", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status done = c.step();
    // Has to stop the test here, because the lines below read an error that exists only after a
    // failure.
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), ErrorKind::system);
    EXPECT_EQ(done.error().os_error(), c.os_error);
    EXPECT_EQ(done.error().call(), c.call);
    EXPECT_EQ(done.error().path(), c.path);
    // The text must equal the bare description of the number, so neither the call nor the path may
    // slip into it.
    EXPECT_EQ(done.error().text(), error_text(c.os_error));
  }
}

// The dynamic loader gives no error number, only a text of its own, which stays as it is.
TEST(SystemErrors, TheLoaderKeepsTheCallAndWhatItWasGiven) {
  Result<SharedLibrary> missing = SharedLibrary::open("liborvane-none.so.0");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().call(), "dlopen");
  EXPECT_EQ(missing.error().path(), "liborvane-none.so.0");
  EXPECT_NE(missing.error().text().find("liborvane-none.so.0"), std::string::npos) << missing.error();

  // The C library is already loaded in this process, so opening it succeeds and only the symbol
  // lookup can fail.
  Result<SharedLibrary> library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library) << library.error();
  Result<void*> symbol = library->symbol("orvane_none");
  ASSERT_FALSE(symbol);
  EXPECT_EQ(symbol.error().call(), "dlsym");
  EXPECT_EQ(symbol.error().path(), "orvane_none");
  // Zero stands for no system error number.
  EXPECT_EQ(symbol.error().os_error(), 0);
}

}  // namespace
}  // namespace orvane::os
