#pragma once
// The tray icon: an AppIndicator (a StatusNotifierItem whose menu is exported on the session
// bus as com.canonical.dbusmenu) with a GTK menu.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "webview/backend.h"
#include "webview/gtk/indicator_library.h"

namespace orvane::webview::gtk {

class TrayIcon {
 public:
  /// Creates the icon with the id `indicator_id`; the image, when there is one, is written
  /// into `icon_folder` for the tray host to read.
  static Result<std::unique_ptr<TrayIcon>> create(const std::string& indicator_id, const std::string& icon_folder,
                                                  TraySpec spec);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  void set_text(const std::string& id, const std::string& text);
  void set_enabled(const std::string& id, bool enabled);

 private:
  TrayIcon(TraySpec spec, const IndicatorLibrary& indicators);
  static void on_activate(GtkMenuItem* item, gpointer self);

  TraySpec spec_;
  const IndicatorLibrary& indicators_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::string icon_file_;
};

}  // namespace orvane::webview::gtk
