#pragma once
// The system's GL driver, loaded ahead of the web engine's first page.
#include <EGL/egl.h>

#include <thread>

namespace orvane::webview::gtk {

/// Before the web engine can start its first page it sets up the GL driver in this process,
/// on the main thread, and its web process waits for that: on a machine without a GPU the
/// driver's libraries take about a quarter of a second to load. Started while the rest of
/// the start-up runs, this loads and starts the same driver on a thread of its own, through
/// a display that needs no window system, so the engine finds it ready.
///
/// Where the driver offers no such display, nothing is done. The display is kept, and with
/// it the loaded driver, until this ends.
class GraphicsWarmUp {
 public:
  GraphicsWarmUp();
  GraphicsWarmUp(const GraphicsWarmUp&) = delete;
  GraphicsWarmUp& operator=(const GraphicsWarmUp&) = delete;
  /// Waits for a warm-up still under way.
  ~GraphicsWarmUp();

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  std::thread thread_;
};

}  // namespace orvane::webview::gtk
