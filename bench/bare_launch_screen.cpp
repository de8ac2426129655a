// The floor to compare the launch screen's first paint against: the least a GTK 3 +
// WebKitGTK 4.1 program does to show the same page, in the cold look or, given "warm", the
// warm one. It stays open until it is ended, so its first frame is read from the screen. It borrows from our code only
// the asset server, to obtain the very bytes and content types the program serves (the compiled-in, decompressed
// files); it sends none of the program's response headers and has no navigation guard, page bridge, title bar or
// application object.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "manifest/asset_server.h"

namespace {

constexpr const char* kColdPage = "orvane://localhost/index.html";
constexpr const char* kWarmPage = "orvane://localhost/index.html?warm";

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = orvane::manifest::serve_asset(path != nullptr ? path : "");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().text().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   asset->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "orvane", serve, nullptr, nullptr);
  // The scheme gets the standing the program gives its own, so the page loads under the same
  // rules: a secure origin, open to cross-origin requests such as the font's.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // The load starts from the running main loop, as it does in any application object's start-up:
  // started before the loop runs, WebKit's first web process now and then comes up about half
  // a second later, which would measure that quirk rather than the floor.
  static const char* page = argc > 1 && std::string(argv[1]) == "warm" ? kWarmPage : kColdPage;
  g_idle_add_once([](gpointer web_view) { webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), page); }, view);
  gtk_main();
  return 0;
}
