#pragma once
#include <utility>

#include "base/result.h"

namespace orvane::os {

/// Owns one file descriptor and closes it when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_ = -1;
};

/// A second descriptor for the same open file, closed on exec like the first.
Result<Fd> duplicate(const Fd& fd);

struct Pipe {
  Fd read_end, write_end;
};

/// A pipe whose ends are both closed on exec.
Result<Pipe> make_pipe();

}  // namespace orvane::os
