#pragma once
// Holds the IPv6 twin of every IPv4 loopback port a process tree is about to use, before the
// port can be seen by anyone. A port becomes visible in the kernel's socket tables the
// moment it is bound, and another user who watches them can bind [::1] on it within
// microseconds, long before the tree could say which port it chose. So the tree's bind and
// listen calls are trapped (a seccomp filter that hands them to a supervising process), and
// the supervisor binds [::1]:port first; for a port the tree leaves to the kernel, the
// supervisor takes a free port on ::1 and binds the tree's socket to the same port on IPv4.
//
// Both run where nothing may be allocated: between fork and exec, and in the guardian.
#include <sys/types.h>

#include <cstdint>

namespace orvane::os {

/// Between fork and exec: traps this process's bind and listen calls, and those of all its
/// descendants, to the returned descriptor. The error number negated when the system
/// cannot (no seccomp, or no trapping to user space).
int watch_binds();

/// What became of one loopback port the watched tree bound: `twin` holds [::1]:port for an
/// IPv4 socket; -1 when nothing needs holding (no IPv6 loopback here, or the tree's own
/// socket is the IPv6 one), or when `error` says why [::1]:port could not be held
/// (someone else holds it: EADDRINUSE). Port 0 with an error: the tree's sockets cannot be
/// reached from the watch, which then holds nothing for it.
struct TwinOutcome {
  uint16_t port = 0;
  int twin = -1;
  int error = 0;
};
using TwinReport = void (*)(const TwinOutcome& outcome, void* context);

/// Answers one trapped call on `watch`. A TCP socket bound to a loopback or wildcard address
/// is bound here, its twin held first, and `report` is told the outcome (and owns `twin`)
/// before the caller learns that its bind is done. Every other call goes on untouched.
void answer_bind(int watch, TwinReport report, void* context);

}  // namespace orvane::os
