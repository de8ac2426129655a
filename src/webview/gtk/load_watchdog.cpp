#include "webview/gtk/load_watchdog.h"

#include <utility>

namespace orvane::webview::gtk {

namespace {

// A load that ends after it has started reports its failure or its finish in the same turn
// of the loop as its end; one that has said neither after this long was dropped.
constexpr guint kStartedLoadDropGraceMilliseconds = 50;

void remove_source(guint& source) {
  if (source != 0) g_source_remove(std::exchange(source, 0));
}

}  // namespace

LoadWatchdog::LoadWatchdog(std::chrono::milliseconds stalled_load_limit, std::chrono::milliseconds dropped_load_grace,
                           std::function<void(const char* what)> on_lost)
    : stalled_load_limit_(stalled_load_limit), dropped_load_grace_(dropped_load_grace), on_lost_(std::move(on_lost)) {}

void LoadWatchdog::load_sent() {
  stop();
  // Only local pages are loaded, so a load that shows nothing for this long has no other
  // cause than a lost web process: the load has started, nothing follows, and no process is
  // left to show anything.
  stall_watch_ = g_timeout_add_once(
      static_cast<guint>(stalled_load_limit_.count()),
      [](gpointer self) {
        auto* watchdog = static_cast<LoadWatchdog*>(self);
        watchdog->stall_watch_ = 0;
        watchdog->on_lost_("did not show its page in time");
      },
      this);
  watched_load_started_ = false;
}

void LoadWatchdog::load_started() { watched_load_started_ = true; }

void LoadWatchdog::load_failed() {
  // If it was the one being replaced, the replacing one has yet to start and gets the whole
  // grace to do so.
  if (std::exchange(watched_load_started_, false) && dropped_load_watch_ != 0) {
    remove_source(dropped_load_watch_);
    watch_for_dropped_load();
  }
}

void LoadWatchdog::loading_changed(bool loading) {
  if (loading) return remove_source(dropped_load_watch_);
  // A load the window sent that ends without showing its page or failing was dropped by the
  // engine. It does so now and then in a start whose first page is replaced while the
  // engine's first web process starts: the replacing load starts, its process goes, a second
  // one starts and goes too, and nothing is said. No process is left to show the page, and
  // only the stall limit would end the wait. A load seen starting is known to be dropped
  // within a few milliseconds of its end; one that had not started may still be about to.
  if (stall_watch_ == 0 || dropped_load_watch_ != 0) return;
  watch_for_dropped_load();
}

void LoadWatchdog::stop() {
  remove_source(stall_watch_);
  remove_source(dropped_load_watch_);
}

void LoadWatchdog::watch_for_dropped_load() {
  dropped_load_watch_ = g_timeout_add_once(
      watched_load_started_ ? kStartedLoadDropGraceMilliseconds : static_cast<guint>(dropped_load_grace_.count()),
      [](gpointer self) {
        auto* watchdog = static_cast<LoadWatchdog*>(self);
        watchdog->dropped_load_watch_ = 0;
        watchdog->on_lost_("lost the page it was loading");
      },
      this);
}

}  // namespace orvane::webview::gtk
