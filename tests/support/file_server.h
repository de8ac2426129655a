#pragma once
// A plain HTTP server on 127.0.0.1 that serves the files of one folder, for feeds and
// release archives in tests. One request per connection; GET and HEAD only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "os/fd.h"

namespace orvane::testing {

class FileServer {
 public:
  explicit FileServer(std::string folder);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  /// How many requests it has answered.
  int requests() const { return requests_; }
  /// How many bytes of files it has sent, heads left out.
  uint64_t bytes_sent() const { return bytes_sent_; }
  /// While held, a request is read and its answer waits: a page on its way for as long as
  /// a test needs.
  void hold(bool held);

 private:
  void serve();
  void answer(os::Fd connection) const;

  std::string folder_;
  os::Fd listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::atomic<int> requests_ = 0;
  mutable std::atomic<uint64_t> bytes_sent_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  bool held_ = false;
  std::thread thread_;
};

}  // namespace orvane::testing
