#pragma once
// An HTTP server on 127.0.0.1 that streams one resource at every path and misbehaves on
// purpose as a test sets it: slowly, without end, cut or stalled part way, refusing ranges.
// It counts what it sends, so a test can tell a resumed transfer from a fresh one. One
// connection at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/fd.h"

namespace orvane::testing {

struct StreamPlan {
  /// The resource; with `repeated_to` or `endless`, the pattern repeated to make it.
  std::string body;
  /// The resource is `body` repeated to this many bytes, declared as its length.
  std::optional<uint64_t> repeated_to;
  /// The resource is `body` repeated without end, with no length declared.
  bool endless = false;
  /// 0: as fast as the connection takes it.
  uint64_t bytes_per_second = 0;
  /// The bytes of one send; with a rate, the size of each drip.
  size_t piece = 16384;
  /// Answers a request for a range ("Range: bytes=N-") with that part, as a resuming
  /// client needs; false answers with the whole resource.
  bool honour_ranges = true;
  /// The first answer closes its connection after this many bytes of the resource.
  std::optional<uint64_t> first_cut_at;
  /// The first answer sends this many bytes of the resource, then nothing more, its
  /// connection held open until the client gives up.
  std::optional<uint64_t> first_stall_at;
};

class StreamServer {
 public:
  explicit StreamServer(StreamPlan plan);
  ~StreamServer();
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  std::string url(const std::string& path) const;
  /// Takes effect from the next request on.
  void set_plan(StreamPlan plan);
  /// While held, a request is read and its answer waits.
  void hold(bool held);

  int requests() const { return requests_; }
  /// Bytes of the resource handed to the system over every connection so far.
  uint64_t bytes_sent() const { return bytes_sent_; }
  /// Each request's Range header value, "" for a request without one.
  std::vector<std::string> ranges_asked() const;

 private:
  void serve();
  void answer(const os::Fd& connection, const std::string& request, const StreamPlan& plan, bool first);
  bool send_piece(const os::Fd& connection, std::string_view piece);
  void wait_for_client_to_leave(const os::Fd& connection) const;

  os::Fd listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> connection_fd_ = -1;
  std::atomic<int> requests_ = 0;
  std::atomic<uint64_t> bytes_sent_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  StreamPlan plan_;                  // guarded by mutex_
  bool held_ = false;                // guarded by mutex_
  std::vector<std::string> ranges_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace orvane::testing
