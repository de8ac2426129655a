#pragma once
#include <functional>

namespace orvane::os {

/// Starts a detached worker thread. When the system refuses a new thread the process ends
/// with "failed to spawn thread" and the system error on the standard error stream.
void spawn_detached_thread(std::function<void()> body);

}  // namespace orvane::os
