#pragma once
// Watches each load a window sends until its page shows itself: now and then WebKitGTK loses
// a page's web process without a word, or drops a load, and nothing else would ever end the
// wait.
#include <glib.h>

#include <chrono>
#include <functional>

namespace orvane::webview::gtk {

class LoadWatchdog {
 public:
  /// `on_lost` is told how a watched page was lost, from the loop and never from inside a
  /// call of this watchdog.
  LoadWatchdog(std::chrono::milliseconds stalled_load_limit, std::chrono::milliseconds dropped_load_grace,
               std::function<void(const char* what)> on_lost);
  LoadWatchdog(const LoadWatchdog&) = delete;
  LoadWatchdog& operator=(const LoadWatchdog&) = delete;
  ~LoadWatchdog() { stop(); }

  /// The window has sent a load: it is watched from now on, in place of any before it.
  void load_sent();
  /// The engine reports a load started.
  void load_started();
  /// The engine reports a load failed: a word from it, so the load that ended was not dropped.
  void load_failed();
  /// The engine's view started or stopped loading.
  void loading_changed(bool loading);
  /// Ends both watches: the page has shown itself, or no longer matters.
  void stop();

 private:
  /// Gives the load up for lost unless it starts, shows itself or fails within the grace:
  /// the short one for a load seen starting, the window's own for one not yet seen.
  void watch_for_dropped_load();

  std::chrono::milliseconds stalled_load_limit_;
  std::chrono::milliseconds dropped_load_grace_;
  std::function<void(const char* what)> on_lost_;
  // Runs out when a page the window was sent to has not shown itself in time.
  guint stall_watch_ = 0;
  // Runs out when the engine has ended a load the window sent without showing or failing it.
  guint dropped_load_watch_ = 0;
  // Whether a load has started since the window last sent one and nothing has been said of
  // it since: its end, with no word, is the engine dropping it.
  bool watched_load_started_ = false;
};

}  // namespace orvane::webview::gtk
