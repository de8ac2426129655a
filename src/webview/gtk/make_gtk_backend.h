#pragma once
// The real backend, made without its toolkit's headers in sight.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "webview/backend.h"

namespace orvane::webview::gtk {

/// What WebKitGTK needs to be told that other engines do not; it holds for every window.
struct GtkOptions {
  /// The allow rule alone, for navigations that may belong to an inner frame, since WebKitGTK
  /// does not say which frame a navigation is for: false means the frame is simply not
  /// loaded. When it refuses a navigation that turns out to be the page's own, the window's
  /// on_navigation decides it. Unset: on_navigation decides every navigation.
  std::function<bool(const std::string& url)> may_load_in_frame;
  /// A page the window is sent to that shows nothing of itself for this long is taken for a
  /// lost web process: the process is ended and the page loaded again.
  std::chrono::milliseconds stalled_load_limit{10000};
  /// A page the window is sent to whose load ends before it has started, without a word of
  /// failure, and has not started again after this long, was dropped by the engine: loaded
  /// again. A load replaced by the next one ends for a moment before that one starts, and
  /// while the engine's first web process starts the moment can last a few hundred
  /// milliseconds.
  std::chrono::milliseconds dropped_load_grace{1000};
};

/// The GTK backend for a process started with `argc` and `argv`, which a second launch hands
/// over to the running instance. It changes the process's environment, so it is made before
/// any other thread starts.
std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv, GtkOptions options = {});

}  // namespace orvane::webview::gtk
