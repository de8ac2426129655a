#pragma once
// SHA-256 in pieces, for files hashed as they are read or written.
#include <memory>
#include <string>
#include <string_view>

namespace orvane::updater {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  /// The digest in 64 lower-case hexadecimal digits; the hash is spent afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::updater
