/*
 * Wraps raw RGBA pixels for GDK and saves them as PNG files, refusing an image whose size and
 * pixel count disagree.
 */
#include "webview/gtk/pixbuf.h"

#include "os/files.h"

namespace orvane::webview::gtk {

GdkPixbuf* pixbuf_from_image(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  // Four bytes a pixel: 16 by 16 needs exactly 1024. Widening before multiplying keeps large sizes
  // from overflowing `int`.
  if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) return nullptr;
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                  image.width * 4, nullptr, nullptr);
}

Result<std::string> write_png(const Image& image, const std::string& folder, const std::string& name,
                              std::string_view what) {
  TRY(os::create_dir_all(folder, 0700));
  // Set in any case, as a folder that already existed may have other permissions.
  TRY(os::set_permissions(folder, 0700));
  GdkPixbuf* pixbuf = pixbuf_from_image(image);
  if (pixbuf == nullptr) return failure("the " + std::string(what) + "'s pixels do not match its size");
  std::string path = os::join_path(folder, name + ".png");
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    // The message is copied before `g_clear_error` frees it.
    std::string text = error != nullptr ? error->message : "the " + std::string(what) + " could not be written";
    g_clear_error(&error);
    return failure(text);
  }
  return path;
}

}  // namespace orvane::webview::gtk
