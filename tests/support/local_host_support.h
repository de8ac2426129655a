#pragma once
// Helpers for tests of the local host supervisor: bounded waits on real processes, and
// loopback servers that answer as a test scripts them.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "localhost/local_host.h"
#include "os/fd.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::testing {

/// Polls the recorded local host until its exit is observed; its raw wait status, or
/// nothing when it still runs after `limit`.
std::optional<int> wait_for_host_exit(localhost::LocalHost& local_host, std::chrono::milliseconds limit);

/// True when no process `pid` runs any more (gone, or a zombie nobody has reaped yet).
bool process_gone(pid_t pid);

/// Writes an executable shell script.
void write_script(const std::string& path, const std::string& body);

/// The demo local host of this source tree.
std::string demo_host_script();

/// Another process, in a process group of its own, that listens on 127.0.0.1 and answers
/// every connection "HTTP/1.1 200 OK", as anyone on the machine could on a port it finds
/// free. Ended with its group when dropped.
class ForeignListener {
 public:
  ForeignListener();
  uint16_t port() const { return port_; }
  pid_t pid() const { return process_->pid(); }
  /// How many connections it has answered so far.
  size_t answered() const;

 private:
  TempDir tmp_;
  std::unique_ptr<RunningProcess> process_;
  uint16_t port_ = 0;
};

/// A server on 127.0.0.1 that takes one connection and hands it to `answer`, on its own
/// thread. `answer` gets the request read up to its blank line, or nothing when
/// `read_request` is false; the destructor releases a connection that `answer` holds open
/// by waiting on `released`.
class ScriptedServer {
 public:
  using Answer = std::function<void(const os::Fd& connection, const std::string& request,
                                    const std::shared_future<void>& released)>;
  explicit ScriptedServer(Answer answer, bool read_request = true);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  /// The request the connection carried, once `answer` has run.
  std::string request() const;

 private:
  os::Fd listener_;
  uint16_t port_ = 0;
  std::promise<void> release_;
  std::shared_future<void> released_;
  std::atomic<bool> accepted_{false};
  mutable std::mutex request_mutex_;
  std::string request_;
  std::thread thread_;
};

}  // namespace orvane::testing
