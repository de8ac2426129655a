#include "webview/gtk/pixbuf.h"

namespace orvane::webview::gtk {

GdkPixbuf* pixbuf_from_image(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) return nullptr;
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                  image.width * 4, nullptr, nullptr);
}

}  // namespace orvane::webview::gtk
