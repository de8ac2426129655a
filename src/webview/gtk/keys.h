#pragma once
// The keys of a desktop app, in the window around the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "webview/gtk/find_bar.h"
#include "webview/gtk/zoom_keeper.h"
#include "webview/types.h"

namespace orvane::webview::gtk {

/// Ctrl+Q and Ctrl+W are the window's before the page sees them: they ask for the
/// application's quit and for the window's close, as the tray and the close button do.
/// Every other key goes to the page first, and only what it leaves alone is acted on here:
/// Ctrl+Z and Ctrl+Shift+Z undo and redo in the page's fields, Ctrl+plus, Ctrl+minus and
/// Ctrl+0 (and Ctrl with the wheel) zoom the product's page, Ctrl+F opens the find bar and
/// Escape closes it, and Ctrl+R and F5 load the product's page again. The launch screen is
/// neither zoomed nor reloaded.
class WindowKeys {
 public:
  /// `ask` takes the requests for the close and the quit.
  WindowKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar, ZoomKeeper& zoom,
             std::function<void(WindowEvent::Kind)> ask);
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;
  ~WindowKeys();

 private:
  static gboolean on_key_first(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_key_left_by_page(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  FindBar& find_bar_;
  ZoomKeeper& zoom_;
  std::function<void(WindowEvent::Kind)> ask_;
  // What a smooth wheel has turned since its last zoom step: a touchpad sends many small
  // turns where a wheel sends one whole one.
  double wheel_turned_ = 0;
};

}  // namespace orvane::webview::gtk
