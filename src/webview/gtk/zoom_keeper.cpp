#include "webview/gtk/zoom_keeper.h"

#include <cstdio>
#include <string_view>

#include "webview/page_zoom.h"

namespace orvane::webview::gtk {

ZoomKeeper::ZoomKeeper(WebKitWebView* view, std::string zoom_file, std::string asset_pages)
    : view_(view),
      zoom_file_(std::move(zoom_file)),
      asset_pages_(std::move(asset_pages)),
      zoom_(zoom_file_.empty() ? kDefaultZoom : read_page_zoom(zoom_file_)) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

ZoomKeeper::~ZoomKeeper() { g_signal_handlers_disconnect_by_data(view_, this); }

bool ZoomKeeper::on_product_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && uri[0] != '\0' && !std::string_view(uri).starts_with(asset_pages_);
}

void ZoomKeeper::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // The engine's zoom belongs to the view, not to a page: each page it commits to is given
  // its own.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* keeper = static_cast<ZoomKeeper*>(self);
  webkit_web_view_set_zoom_level(view, keeper->on_product_page() ? keeper->zoom_ : kDefaultZoom);
}

void ZoomKeeper::zoom_in() { set(zoom_in_from(zoom_)); }
void ZoomKeeper::zoom_out() { set(zoom_out_from(zoom_)); }
void ZoomKeeper::reset() { set(kDefaultZoom); }

void ZoomKeeper::set(double zoom) {
  if (!on_product_page()) return;
  zoom_ = zoom;
  webkit_web_view_set_zoom_level(view_, zoom_);
  if (zoom_file_.empty()) return;
  // The page is zoomed either way; only the next start would not know it.
  if (Status kept = write_page_zoom(zoom_file_, zoom_); !kept) {
    std::fprintf(stderr, "Orvane: the page's zoom could not be kept: %s\n", kept.error().text().c_str());
  }
}

}  // namespace orvane::webview::gtk
