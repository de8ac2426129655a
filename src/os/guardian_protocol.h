#pragma once
// The messages between the application and its guardian process, one per datagram of a
// sequenced-packet socket pair. Both ends are the same build, so they share this layout.
#include <cstdint>

namespace orvane::os::guardian_protocol {

enum class Kind : uint32_t { spawn = 1, spawned = 2, exited = 3 };

/// A start request. The datagram carries `text_bytes` of NUL-ended texts after the header:
/// the program, its arguments (`argc` texts, the program included), the environment
/// (`envc` texts), then the working folder (empty: keep the guardian's). The descriptors of
/// the standard streams named in `passed_streams` (bit 0 input, 1 output, 2 error) travel
/// beside it, in that order; the others are inherited from the guardian.
struct SpawnRequest {
  Kind kind = Kind::spawn;
  uint32_t flags = 0;
  uint32_t argc = 0;
  uint32_t envc = 0;
  uint32_t passed_streams = 0;
  uint32_t text_bytes = 0;
};

inline constexpr uint32_t kNewProcessGroup = 1;
/// A program without a slash is looked up on the search path.
inline constexpr uint32_t kSearchPath = 2;

/// From the guardian: a request's outcome (`pid`, or -1 with the error number in `value`),
/// or a started process's end (`pid` with its raw wait status in `value`).
struct Report {
  Kind kind = Kind::spawned;
  int32_t pid = -1;
  int32_t value = 0;
};

/// Every request fits here, environment included; a larger one is refused before sending.
inline constexpr uint32_t kMaxRequestBytes = 192 * 1024;

}  // namespace orvane::os::guardian_protocol
