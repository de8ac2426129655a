/*
 * Brings up a surfaceless Mesa display on a worker thread and holds it until destruction.
 */
#include "webview/gtk/graphics_warm_up.h"

#include <EGL/eglext.h>

#include <string_view>

namespace orvane::webview::gtk {

namespace {

bool offers_displays_without_window_system() {
  // Without a display, EGL lists its client extensions, or gives null where it cannot.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  return extensions != nullptr && std::string_view(extensions).find("EGL_MESA_platform_surfaceless") != std::string_view::npos;
}

}  // namespace

GraphicsWarmUp::GraphicsWarmUp() {
  thread_ = std::thread([this] {
    if (!offers_displays_without_window_system()) return;
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return;
    // Initialising is what loads the driver; the result matters to nobody.
    if (eglInitialize(display, nullptr, nullptr) == EGL_TRUE) display_ = display;
  });
}

GraphicsWarmUp::~GraphicsWarmUp() {
  // The thread writes display_ without a lock, so it is read only after the join; it is still
  // EGL_NO_DISPLAY if any step failed.
  thread_.join();
  if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
}

}  // namespace orvane::webview::gtk
