#pragma once
// Posting work to the GTK main loop from any thread.
#include <functional>

namespace orvane::webview::gtk {

/// Queues `task` on the default main context. Tasks of one priority run in the order they
/// were queued, from whichever thread; the closure is freed when the source goes, run or not.
void queue_on_main_loop(std::function<void()> task);

}  // namespace orvane::webview::gtk
