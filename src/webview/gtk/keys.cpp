#include "webview/gtk/keys.h"

#include <cmath>
#include <utility>

namespace orvane::webview::gtk {

namespace {

enum class Key { none, quit, close, undo, redo, zoom_in, zoom_out, zoom_reset, find, reload, escape };

Key key_of(const GdkEventKey* event) {
  guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
  if ((modifiers & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0) return Key::none;
  guint key = gdk_keyval_to_lower(event->keyval);
  if ((modifiers & GDK_CONTROL_MASK) == 0) {
    if (shift) return Key::none;
    if (key == GDK_KEY_F5) return Key::reload;
    return key == GDK_KEY_Escape ? Key::escape : Key::none;
  }
  switch (key) {
    // Plus is a shifted key on most layouts, and Ctrl+= is the same key unshifted.
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return Key::zoom_in;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return Key::zoom_out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return Key::zoom_reset;
    case GDK_KEY_z:
      return shift ? Key::redo : Key::undo;
    default:
      break;
  }
  if (shift) return Key::none;
  switch (key) {
    case GDK_KEY_q:
      return Key::quit;
    case GDK_KEY_w:
      return Key::close;
    case GDK_KEY_f:
      return Key::find;
    case GDK_KEY_r:
      return Key::reload;
    default:
      return Key::none;
  }
}

}  // namespace

WindowKeys::WindowKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar, ZoomKeeper& zoom,
                       std::function<void(WindowEvent::Kind)> ask)
    : window_(window), view_(view), find_bar_(find_bar), zoom_(zoom), ask_(std::move(ask)) {
  // Connected before the window's own handling, which hands the key to the page; and after
  // it, where a key arrives again when the page has left it alone (the engine sends such a
  // key back through the toolkit).
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_first), this);
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_key_left_by_page), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
}

WindowKeys::~WindowKeys() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean WindowKeys::on_key_first(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* keys = static_cast<WindowKeys*>(self);
  switch (key_of(event)) {
    case Key::quit:
      keys->ask_(WindowEvent::Kind::quit_requested);
      return TRUE;
    case Key::close:
      // The same request as the close button's, through the window manager's road.
      gtk_window_close(keys->window_);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WindowKeys::on_key_left_by_page(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* keys = static_cast<WindowKeys*>(self);
  bool page_has_keys = gtk_widget_has_focus(GTK_WIDGET(keys->view_));
  switch (key_of(event)) {
    case Key::undo:
    case Key::redo:
      // The engine keeps the fields' edits but binds no key to going back through them.
      if (!page_has_keys) return FALSE;
      webkit_web_view_execute_editing_command(
          keys->view_, key_of(event) == Key::undo ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO);
      return TRUE;
    case Key::zoom_in:
      keys->zoom_.zoom_in();
      return TRUE;
    case Key::zoom_out:
      keys->zoom_.zoom_out();
      return TRUE;
    case Key::zoom_reset:
      keys->zoom_.reset();
      return TRUE;
    case Key::find:
      keys->find_bar_.open();
      return TRUE;
    case Key::escape:
      if (!keys->find_bar_.is_open()) return FALSE;
      keys->find_bar_.close();
      return TRUE;
    case Key::reload:
      if (keys->zoom_.on_product_page()) webkit_web_view_reload(keys->view_);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WindowKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* keys = static_cast<WindowKeys*>(self);
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK || !keys->zoom_.on_product_page()) {
    return FALSE;
  }
  double turned = 0;
  if (event->direction == GDK_SCROLL_UP) turned = -1;
  if (event->direction == GDK_SCROLL_DOWN) turned = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) turned = keys->wheel_turned_ + event->delta_y;
  keys->wheel_turned_ = 0;
  if (turned <= -1) {
    keys->zoom_.zoom_in();
  } else if (turned >= 1) {
    keys->zoom_.zoom_out();
  } else {
    keys->wheel_turned_ = turned;
  }
  return TRUE;
}

}  // namespace orvane::webview::gtk
