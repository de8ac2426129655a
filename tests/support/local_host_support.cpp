/*
 * Runs the real processes and loopback servers that tests of a local host need, and watches them
 * with bounded polling. Facts about other processes come from files: /proc for a process's state,
 * and a temporary folder for the port and answer count of the Python listener. The in-process
 * server instead shares its state with its thread through an atomic flag, a mutex and a shared
 * future.
 */
#include "support/local_host_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "os/clock.h"
#include "os/files.h"
#include "os/socket.h"
#include "support/processes.h"

namespace orvane::testing {

std::optional<int> wait_for_host_exit(localhost::LocalHost& local_host, std::chrono::milliseconds limit) {
  std::optional<int> status;
  wait_until(
      [&] {
        localhost::PollResult polled = localhost::poll_exit(local_host);
        // Any other state leaves the status empty, so polling goes on until the limit.
        if (polled.state == localhost::ExitPoll::exited) status = polled.status;
        return status.has_value();
      },
      limit);
  return status;
}

bool process_gone(pid_t pid) {
  Result<std::string> stat = os::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  // The state follows the command name, which is in parentheses and may hold blanks.
  std::string::size_type close = stat->rfind(')');
  // In "42 (sh) Z 1" the parenthesis is at index 6 and the state at 8. A line without a state
  // counts as not gone.
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

void write_script(const std::string& path, const std::string& body) {
  // ASSERT_TRUE needs a void function and leaves only this one on failure; the caller carries on.
  ASSERT_TRUE(os::write_file(path, "#!/bin/sh\n" + body + "\n", 0755));
}

std::string demo_host_script() { return std::string(ORVANE_TEST_SOURCE_DIR) + "/apps/daemon/start.mjs"; }

namespace {

// Writes its port to the file named first once it listens, and a line to the second for
// every connection it answers.
constexpr const char* kForeignListener = R"(
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    connection, _ = server.accept()
    connection.recv(1024)
    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    connection.close()
    with open(sys.argv[2], "a") as log:
        log.write("answered\n")
)";

}  // namespace

ForeignListener::ForeignListener() {
  // With -c, Python puts "-c" in argv[0], so the two paths arrive as argv[1] and argv[2].
  process_ = std::make_unique<RunningProcess>(
      "/usr/bin/python3", std::vector<std::string>{"-c", kForeignListener, tmp_ / "port", tmp_ / "answers"}, Env{});
  std::string text;
  // The script renames the port file into place once it is written, so a non-empty text is the
  // complete number.
  if (!wait_until([&] { return (text = os::read_file(tmp_ / "port").value_or("")).size() > 0; },
                  std::chrono::seconds(20))) {
    throw std::runtime_error("the foreign listener did not start");
  }
  port_ = static_cast<uint16_t>(std::stoi(text));
}

size_t ForeignListener::answered() const {
  std::string log = os::read_file(tmp_ / "answers").value_or("");
  // The script logs after it has replied and closed, so the count can briefly trail what a client
  // has already received.
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

ScriptedServer::ScriptedServer(Answer answer, bool read_request) : released_(release_.get_future().share()) {
  Result<os::Fd> listener = os::listen_loopback(0);
  EXPECT_TRUE(listener);
  if (!listener) return;
  listener_ = std::move(*listener);
  port_ = os::local_port(listener_).value_or(0);
  thread_ = std::thread([this, answer = std::move(answer), read_request] {
    Result<os::Fd> connection = os::accept_connection(listener_);
    // Set even when accept fails, since the destructor only needs to know that the thread is past
    // accept.
    accepted_ = true;
    if (!connection) return;
    std::string request;
    // Ends at the blank line, or earlier when the peer closes or a read fails; `answer` then gets
    // the partial text.
    while (read_request && request.find("\r\n\r\n") == std::string::npos) {
      Result<std::string> piece = os::receive_once(*connection, 1024);
      if (!piece || piece->empty()) break;
      request += *piece;
    }
    {
      // The lock is dropped before `answer` runs, so request() does not block while `answer` holds
      // the connection open.
      std::lock_guard lock(request_mutex_);
      request_ = request;
    }
    answer(*connection, request, released_);
  });
}

ScriptedServer::~ScriptedServer() {
  // Must come before the join, or an `answer` waiting on `released` would never return.
  release_.set_value();
  // A server that was never reached is still blocked in accept; one connection frees it.
  if (!accepted_) (void)os::connect_tcp("127.0.0.1", port_, std::chrono::milliseconds(1000));
  // No thread exists when listening failed in the constructor.
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedServer::request() const {
  std::lock_guard lock(request_mutex_);
  return request_;
}

}  // namespace orvane::testing
