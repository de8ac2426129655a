#pragma once
// Compiled-in RGBA images as GDK pixel buffers.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// A pixel buffer over the image's pixels (not copied: they are compiled in), or null when
/// the pixel count does not match the size. The caller owns the reference.
GdkPixbuf* pixbuf_from_image(const Image& image);

}  // namespace orvane::webview::gtk
