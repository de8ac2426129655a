#include "webview/gtk/make_gtk_backend.h"

#include "webview/gtk/gtk_backend.h"

namespace orvane::webview::gtk {

std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv, GtkOptions options) {
  return std::make_unique<GtkBackend>(std::vector<std::string>(argv, argv + argc), std::move(options));
}

}  // namespace orvane::webview::gtk
