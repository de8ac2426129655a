#pragma once
// A small HTTP server on 127.0.0.1 that serves the files of one folder, for tests that
// fetch with the real curl.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "os/fd.h"

namespace orvane::testing {

/// Answers each GET with the file at the request's path below `folder` (200), or 404 when
/// there is none; one request per connection. Stops when dropped.
class FileServer {
 public:
  explicit FileServer(std::string folder);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  /// "http://127.0.0.1:{port}/{path}"
  std::string url(const std::string& path) const;

 private:
  void serve();
  void answer(const os::Fd& connection) const;

  std::string folder_;
  os::Fd listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvane::testing
