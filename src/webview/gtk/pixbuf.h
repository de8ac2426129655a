#pragma once
// Compiled-in RGBA images as GDK pixel buffers.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <string_view>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// A pixel buffer over the image's pixels (not copied: they are compiled in), or null when
/// the pixel count does not match the size. The caller owns the reference.
GdkPixbuf* pixbuf_from_image(const Image& image);

/// Writes the image as "{name}.png" in `folder`, made owner-only (and created) first, for
/// services that take an icon by its path. Gives the file's path; a failure names the image
/// as `what` ("tray icon").
Result<std::string> write_png(const Image& image, const std::string& folder, const std::string& name,
                              std::string_view what);

}  // namespace orvane::webview::gtk
