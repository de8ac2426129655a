#pragma once
// The page's zoom: the product's page at the zoom the user chose, kept from one start to the
// next; the launch screen always at its own size.
#include <webkit2/webkit2.h>

#include <string>

namespace orvane::webview::gtk {

class ZoomKeeper {
 public:
  /// `zoom_file` keeps the zoom (none when empty); pages under `asset_pages` are not zoomed.
  ZoomKeeper(WebKitWebView* view, std::string zoom_file, std::string asset_pages);
  ZoomKeeper(const ZoomKeeper&) = delete;
  ZoomKeeper& operator=(const ZoomKeeper&) = delete;
  ~ZoomKeeper();

  /// Whether the view shows the product's page rather than the launch screen.
  bool on_product_page() const;
  void zoom_in();
  void zoom_out();
  void reset();

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void set(double zoom);

  WebKitWebView* view_;
  std::string zoom_file_;
  std::string asset_pages_;
  double zoom_;
};

}  // namespace orvane::webview::gtk
