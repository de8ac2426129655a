#pragma once
// The guardian's own loop, run in a process forked from the application. Other threads of
// the application may have held locks at the fork, so it allocates nothing and calls only
// the system.
#include <cstdint>

namespace orvane::os {

/// Forks the guardian, which serves start requests on `socket_fd` until the application's
/// end of the socket closes (the application quit, crashed or was killed), then ends every
/// process it started and every descendant of theirs: SIGTERM to each and to its process
/// group, SIGKILL to whatever is still there after `grace_ms`. As the process's child
/// subreaper it inherits the descendants that lose their parents, those that left their
/// process group included. The calling process stays as the guardian's keeper: when the
/// guardian ends, killed or not, whatever it left comes to the keeper and ends the same way.
[[noreturn]] void run_guardian(int socket_fd, int64_t grace_ms);

}  // namespace orvane::os
