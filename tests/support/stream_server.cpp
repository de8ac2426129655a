/*
 * Runs an HTTP server on one background thread: it accepts a loopback connection, reads a request
 * up to its blank line, answers it by the current plan and goes on to the next. The plan, the hold
 * flag and the recorded ranges are shared with the test's thread under mutex_, while the counters
 * and the stop flag are atomic. An answer works on a copy of the plan taken once any hold has
 * ended, so a later set_plan leaves it alone. Destruction raises the stop flag, wakes whatever the
 * thread may be blocked in, and joins it.
 */
#include "support/stream_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "os/socket.h"

namespace orvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The value of header `name` in `request`, or nothing; names compare without case.
std::optional<std::string> header_value(const std::string& request, std::string_view name) {
  // Only this copy is lowered, and its length stays the same, so a position found in it also fits
  // `request`, from which the value is cut with its case kept. `name` must be given in lower case.
  std::string lower = request;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The leading line break ties the match to the start of a line, so "range" is not found inside a
  // longer header name.
  std::string key = "\r\n" + std::string(name) + ":";
  size_t at = lower.find(key);
  if (at == std::string::npos) return std::nullopt;
  size_t start = request.find_first_not_of(' ', at + key.size());
  return request.substr(start, request.find("\r\n", start) - start);
}

// Bytes [offset, offset + count) of `pattern` repeated without end.
std::string repeated_part(const std::string& pattern, uint64_t offset, size_t count) {
  std::string part;
  part.reserve(count);
  while (part.size() < count) {
    // With pattern "abc", offset 4 and count 4, the first pass starts at 1 and adds "bc", the
    // second starts at 0 and adds "ab". The pattern must not be empty when bytes are asked for, as
    // its size is the divisor.
    size_t at = static_cast<size_t>((offset + part.size()) % pattern.size());
    part.append(pattern, at, std::min(pattern.size() - at, count - part.size()));
  }
  return part;
}

}  // namespace

StreamServer::StreamServer(StreamPlan plan) : plan_(std::move(plan)) {
  auto listener = os::listen_loopback(0);
  if (!listener) throw std::runtime_error(listener.error().text());
  listener_ = std::move(*listener);
  port_ = os::local_port(listener_).value();
  // Started last, because serve() uses the listener as soon as it runs.
  thread_ = std::thread([this] { serve(); });
}

StreamServer::~StreamServer() {
  {
    // Taking the lock to set an atomic matters: otherwise a waiter could test its condition, miss
    // the notification and then sleep on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  ::shutdown(listener_.get(), SHUT_RDWR);
  if (int fd = connection_fd_; fd >= 0) ::shutdown(fd, SHUT_RDWR);
  thread_.join();
}

std::string StreamServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void StreamServer::set_plan(StreamPlan plan) {
  std::lock_guard lock(mutex_);
  plan_ = std::move(plan);
}

void StreamServer::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  changed_.notify_all();
}

std::vector<std::string> StreamServer::ranges_asked() const {
  std::lock_guard lock(mutex_);
  return ranges_;
}

void StreamServer::serve() {
  while (!stopping_) {
    auto connection = os::accept_connection(listener_);
    if (!connection) return;
    (void)os::set_receive_timeout(*connection, std::chrono::seconds(1));
    connection_fd_ = connection->get();
    std::string request;
    // A client that closes, fails or falls silent ends the reading early. Without the blank line
    // the request is neither answered nor counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      auto piece = os::receive_once(*connection, 4096);
      if (!piece || piece->empty()) break;
      request += *piece;
    }
    if (request.find("\r\n\r\n") != std::string::npos && request.starts_with("HEAD ")) {
      // The updater asks for the size before it downloads; that look is no transfer, so it
      // counts as no request of the plan's and gets the headers a GET would get.
      StreamPlan plan;
      {
        std::lock_guard lock(mutex_);
        plan = plan_;
      }
      std::string head = "HTTP/1.1 200 OK\r\n";
      if (!plan.endless)
        head += "Content-Length: " + std::to_string(plan.repeated_to.value_or(plan.body.size())) + "\r\n";
      (void)os::send_all(*connection, head + "Connection: close\r\n\r\n");
    } else if (request.find("\r\n\r\n") != std::string::npos) {
      StreamPlan plan;
      {
        std::unique_lock lock(mutex_);
        // Recorded before the wait, so a test can see that a held request has arrived. The wait
        // releases the mutex, which lets set_plan() and hold() in meanwhile.
        ranges_.push_back(header_value(request, "range").value_or(""));
        changed_.wait(lock, [this] { return !held_ || stopping_; });
        plan = plan_;
      }
      // The count rises only here, after any hold, and the request that finds it at 0 is the one
      // the cut and the stall apply to.
      answer(*connection, request, plan, requests_++ == 0);
    }
    // The descriptor is closed only once no shutdown from the destructor can reach it.
    connection_fd_ = -1;
  }
}

void StreamServer::answer(const os::Fd& connection, const std::string& request, const StreamPlan& plan, bool first) {
  const uint64_t size =
      plan.endless ? std::numeric_limits<uint64_t>::max() : plan.repeated_to.value_or(plan.body.size());
  uint64_t start = 0;
  std::string head;
  auto range = header_value(request, "range");
  if (range && plan.honour_ranges && !plan.endless && range->starts_with("bytes=")) {
    start = std::stoull(range->substr(6));
    if (start >= size) {
      (void)os::send_all(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                         std::to_string(size) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // For 1000 bytes resumed at 400 this gives "bytes 400-999/1000", with a Content-Length of 600
    // below.
    head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
           std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
  } else {
    head = "HTTP/1.1 200 OK\r\n";
  }
  if (!plan.endless) head += "Content-Length: " + std::to_string(size - start) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!os::send_all(connection, head)) return;

  uint64_t end = size;
  // The limit counts from the start of the resource, not of this answer. A cut at 100 with a range
  // from 400 gives an end of 400: headers go out, but no body.
  if (first && plan.first_cut_at) end = std::min(end, std::max(start, *plan.first_cut_at));
  if (first && plan.first_stall_at) end = std::min(end, std::max(start, *plan.first_stall_at));
  const auto began = Clock::now();
  for (uint64_t offset = start; offset < end && !stopping_;) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(plan.piece, end - offset));
    if (!send_piece(connection, repeated_part(plan.body, offset, count))) return;
    offset += count;
    if (plan.bytes_per_second > 0) {
      // Due times count from the start of the body, so delays in sending do not add up: at 1000
      // bytes a second, 500 bytes are due at 500,000 microseconds.
      auto due = began + std::chrono::microseconds((offset - start) * 1'000'000 / plan.bytes_per_second);
      std::unique_lock lock(mutex_);
      changed_.wait_until(lock, due, [this] { return stopping_.load(); });
    }
  }
  if (first && plan.first_stall_at) wait_for_client_to_leave(connection);
}

void StreamServer::wait_for_client_to_leave(const os::Fd& connection) const {
  char byte;
  while (!stopping_) {
    pollfd ready{connection.get(), POLLIN, 0};
    // The 100 ms limit lets the loop notice stopping_ even if the client stays silent.
    if (::poll(&ready, 1, 100) < 0 && errno != EINTR) return;
    if (ready.revents != 0 && ::recv(connection.get(), &byte, 1, MSG_DONTWAIT) <= 0) return;
  }
}

bool StreamServer::send_piece(const os::Fd& connection, std::string_view piece) {
  if (!os::send_all(connection, piece)) return false;
  // Counted only once the whole piece is sent. Headers go straight through send_all, so they stay
  // out of the total.
  bytes_sent_ += piece.size();
  return true;
}

}  // namespace orvane::testing
