#pragma once
// The messages between the application and its guardian process, one per datagram of a
// sequenced-packet socket pair. Both ends are the same build, so they share this layout.
#include <cstdint>

namespace orvane::os::guardian_protocol {

enum class Kind : uint32_t { spawn = 1, spawned = 2, exited = 3, twin = 4 };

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
/// The binds of the child's whole tree are watched, and [::1] is held for each IPv4
/// loopback port it binds (os/bind_watch.h).
inline constexpr uint32_t kHoldIpv6Twins = 4;

/// From the guardian: a request's outcome (`pid` with `kBindsWatched` or 0 in `value`, or -1
/// with the error number in `value` and the failed `ExecStep` in `error`), a started
/// process's end (`pid` with its raw wait status in `value`), or a port its tree bound (`pid`
/// of the started process, the port in `value`, the error number of holding [::1] there in
/// `error`, and the holding socket beside it when there is one).
struct Report {
  Kind kind = Kind::spawned;
  int32_t pid = -1;
  int32_t value = 0;
  int32_t error = 0;
};

/// The started process's binds are watched: each port it binds on a loopback address is
/// reported before it is used.
inline constexpr int32_t kBindsWatched = 1;

/// Every request fits here, environment included; a larger one is refused before sending.
inline constexpr uint32_t kMaxRequestBytes = 192 * 1024;

}  // namespace orvane::os::guardian_protocol
