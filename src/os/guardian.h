#pragma once
// The one owner of the processes the application starts for itself: the local host with
// its whole tree, and the tools that provision it and fetch and unpack updates.
//
// A small process forked from the application holds one end of a socket pair; the
// application holds the other. Owned processes are started by that guardian, so they and
// all their descendants stay within its reach: it is their child subreaper, and adopts every
// descendant whose parent ends, even one that left its process group or session. When the
// application ends in any way, quit, signal or crash, the kernel closes its end; the
// guardian sees the end of the stream and ends the whole tree: SIGTERM, then SIGKILL after
// the grace period. A session's service manager could do the same where one runs, but not
// everywhere the app runs (no user manager under a bare X session or in a container), and
// not for a tool started from a worker thread without a round trip over the bus each time.
//
// The guardian's own parent, a keeper that does nothing else, ends what a killed guardian
// leaves behind; the application learns of the guardian's end at once (`lost`) and starts
// another for what it starts next.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

#include "base/result.h"
#include "os/exec_plan.h"
#include "os/fd.h"
#include "os/spawn.h"

namespace orvane::os {

inline constexpr const char* kGuardianGone = "The guardian of Orvane's processes has stopped.";

struct GuardianOptions {
  /// How long the tree has after SIGTERM before whatever remains gets SIGKILL.
  std::chrono::milliseconds grace{3000};
};

class Guardian : public std::enable_shared_from_this<Guardian> {
 public:
  /// Forks the guardian; callable from any thread at any time.
  static Result<std::shared_ptr<Guardian>> start(GuardianOptions options = {});

  /// Closes the application's end: the guardian ends everything it started, as when the
  /// application dies. Nothing waits for that.
  ~Guardian();
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;

  /// Starts a child of the guardian as `os::spawn` would start one of ours: the same
  /// options, streams and failures. The child carries this guardian as its owner.
  Result<Child> spawn(const SpawnOptions& options);

  /// Nobody will wait for `pid`: its end is not kept. It still ends with the application.
  void forget(pid_t pid);

  /// The raw wait status once the process ends.
  Result<int> wait_for(pid_t pid);
  /// The same, or nothing when `stop` is requested first.
  Result<std::optional<int>> wait_for(pid_t pid, const std::stop_token& stop);
  /// Without blocking: the raw wait status if the process has ended, nothing if not. A
  /// status is given once; a process the guardian never started is the system's error.
  Result<std::optional<int>> try_wait(pid_t pid);

  /// The guardian has ended: nothing more can be started through it, and the processes it
  /// started have gone with it.
  bool lost();

  enum class Twin {
    /// [::1]:port is held for as long as the process's record lasts, or nothing can be
    /// reached there.
    held,
    /// Another socket holds [::1]:port.
    taken,
    /// No report of the port came from the watch within a second: not bound by the tree yet.
    pending,
  };
  /// Holds [::1] on `port` for a process started with `hold_ipv6_twins`: its watch holds
  /// the twin before the port is bound; for a process whose binds could not be watched,
  /// the twin is bound now. Held until the process's end is claimed.
  Result<Twin> hold_ipv6_twin(pid_t pid, uint16_t port);

 private:
  struct Started {
    /// The raw wait status, once ended.
    std::optional<int> status;
    /// Somebody may still claim the status.
    bool awaited = true;
    bool binds_watched = false;
    /// By port; an invalid descriptor where nothing needs holding.
    std::map<uint16_t, Fd> twins;
    std::set<uint16_t> taken;
  };

  Guardian(Fd socket, pid_t intermediate);
  void read_reports();
  Result<std::optional<int>> claim(pid_t pid);

  Fd socket_;
  std::mutex request_mutex_;  // one start request at a time
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::pair<pid_t, ExecFailure>> reply_;  // guarded by mutex_
  std::map<pid_t, Started> children_;                   // guarded by mutex_
  bool connection_lost_ = false;                        // guarded by mutex_
  std::thread reader_;
};

}  // namespace orvane::os
