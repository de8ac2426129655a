#pragma once
// Running a task on the main thread and waiting for it, without waiting forever on a loop
// that ends before the task runs.
#include <functional>

#include "webview/backend.h"

namespace orvane::webview {

/// Runs `task` on the backend's main thread and waits until it has run; inline when the
/// caller is on the main thread. False when the task never runs: the loop refused it, or
/// ended and dropped it unrun.
bool call_on_main_thread(Backend& backend, std::function<void()> task);

}  // namespace orvane::webview
