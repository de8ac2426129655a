#pragma once
// Keeps a toplevel window's size, position and maximised state in a file between runs.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "webview/window_placement.h"

namespace orvane::webview::gtk {

class WindowGeometry {
 public:
  /// Applies the state kept in `file` to `window`, which must not be shown yet, fitted to
  /// the monitors there are, and follows the window's changes from then on.
  WindowGeometry(GtkWindow* window, std::string file);
  WindowGeometry(const WindowGeometry&) = delete;
  WindowGeometry& operator=(const WindowGeometry&) = delete;
  ~WindowGeometry();

  /// Keeps the state as last seen while the window was shown; nothing before it was.
  void save() const;

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  /// Takes the pending placement as the window's own, unless the window fills the screen.
  void take_pending();
  void restore();

  GtkWindow* window_;
  std::string file_;
  // The size and place the window has when not maximised, and the one before the latest
  // change: a window system may report the maximised size just before saying it maximised.
  std::optional<WindowPlacement> seen_;
  std::optional<WindowPlacement> before_latest_;
  bool latest_covers_work_area_ = false;
  // The placement of the latest configure event, taken once the loop has handled every
  // event that was waiting with it: a window manager that maximises the window moves and
  // resizes it before it says so, and those placements go with the state that follows.
  std::optional<WindowPlacement> pending_;
  // The size of the X window, frame drawn by GTK included, of the latest configure event.
  struct {
    int width = 0, height = 0;
  } pending_outer_;
  unsigned pending_source_ = 0;
  bool maximized_ = false;
  // Maximised or full screen: the window's size and place are not its own meanwhile.
  bool filling_ = false;
};

}  // namespace orvane::webview::gtk
