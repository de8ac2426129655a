#include "webview/gtk/window_geometry.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace orvane::webview::gtk {

namespace {

std::vector<Rect> monitor_work_areas(GdkDisplay* display) {
  std::vector<Rect> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    Rect rect{area.x, area.y, area.width, area.height};
    if (monitor == primary) {
      areas.insert(areas.begin(), rect);
    } else {
      areas.push_back(rect);
    }
  }
  return areas;
}

// Only X11 lets a window know and choose its place; elsewhere the window system places it.
bool positions_windows(GtkWindow* window) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))); }

// Whether a window whose X window (its frame drawn by GTK too) is `width`×`height` covers
// the whole work area of the monitor it is on, as a window system's maximising does.
bool covers_work_area(GtkWidget* widget, int width, int height) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), window) : nullptr;
  if (!monitor) return false;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return width >= area.width && height >= area.height;
}

}  // namespace

WindowGeometry::WindowGeometry(GtkWindow* window, std::string file) : window_(window), file_(std::move(file)) {
  restore();
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

WindowGeometry::~WindowGeometry() {
  if (pending_source_ != 0) g_source_remove(pending_source_);
  g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(on_configure), this);
  g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(on_window_state), this);
}

void WindowGeometry::restore() {
  std::optional<WindowPlacement> kept = load_window_placement(file_);
  // A first start, or a file that is damaged: the window opens as it always has.
  if (!kept) return;
  if (!positions_windows(window_)) kept->position.reset();
  WindowPlacement state = fit_to_monitors(*kept, monitor_work_areas(gtk_widget_get_display(GTK_WIDGET(window_))));
  gtk_window_set_default_size(window_, state.width, state.height);
  if (state.position) gtk_window_move(window_, state.position->x, state.position->y);
  if (state.maximized) gtk_window_maximize(window_);
  // What the window goes back to from maximised, and what is kept if it never is.
  state.maximized = false;
  seen_ = state;
}

void WindowGeometry::save() const {
  // A placement still pending when the window is hidden is its own: nothing filled the screen.
  std::optional<WindowPlacement> latest = pending_ && !filling_ ? pending_ : seen_;
  if (!latest) return;
  WindowPlacement state = *latest;
  state.maximized = maximized_;
  // Fire and forget, like every request to the window: the next run then opens as a first one.
  // gdkx.h brings in Xlib's macro Status, so the result's type goes unnamed here.
  if (auto saved = save_window_placement(file_, state); !saved) {
    std::fprintf(stderr, "Orvane: the window's size and place could not be kept: %s\n", saved.error().text().c_str());
  }
}

gboolean WindowGeometry::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* geometry = static_cast<WindowGeometry*>(self);
  if (geometry->filling_) return FALSE;
  WindowPlacement state;
  gtk_window_get_size(geometry->window_, &state.width, &state.height);
  if (positions_windows(geometry->window_)) {
    Point position;
    gtk_window_get_position(geometry->window_, &position.x, &position.y);
    state.position = position;
  }
  geometry->pending_ = state;
  geometry->pending_outer_ = {event->width, event->height};
  if (geometry->pending_source_ == 0) {
    geometry->pending_source_ = g_idle_add_once(
        [](gpointer self) {
          auto* geometry = static_cast<WindowGeometry*>(self);
          geometry->pending_source_ = 0;
          geometry->take_pending();
        },
        geometry);
  }
  return FALSE;
}

void WindowGeometry::take_pending() {
  std::optional<WindowPlacement> state = std::exchange(pending_, std::nullopt);
  if (!state || filling_ || seen_ == state) return;
  before_latest_ = std::exchange(seen_, *state);
  // Once per pass of the loop, not per event: finding the monitor may ask the X server.
  latest_covers_work_area_ = covers_work_area(GTK_WIDGET(window_), pending_outer_.width, pending_outer_.height);
}

gboolean WindowGeometry::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* geometry = static_cast<WindowGeometry*>(self);
  constexpr auto kFilling = static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  bool filling = (event->new_window_state & kFilling) != 0;
  // What the window system did on its way to filling the screen is not the window's own.
  if (filling) geometry->pending_.reset();
  // The window system may resize the window to the whole work area before it says the
  // window fills the screen: that size is not the window's own, and the one before it is.
  if (filling && !geometry->filling_ && geometry->latest_covers_work_area_ && geometry->before_latest_)
    geometry->seen_ = geometry->before_latest_;
  geometry->filling_ = filling;
  geometry->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

}  // namespace orvane::webview::gtk
