#include "webview/gtk/make_gtk_backend.h"

#include "webview/folders.h"
#include "webview/gtk/gtk_backend.h"

namespace orvane::webview::gtk {

std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv, GtkOptions options) {
  // The toolkit and the web engine take a relative folder variable as it stands, and would
  // keep the pages' storage in a folder relative to wherever the app was started.
  forget_relative_folder_variables();
  return std::make_unique<GtkBackend>(std::vector<std::string>(argv, argv + argc), std::move(options));
}

}  // namespace orvane::webview::gtk
