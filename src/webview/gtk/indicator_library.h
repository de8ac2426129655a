#pragma once
// The AppIndicator functions the tray icon uses, from the library loaded when the icon is
// made. Linked to the program, that library and the four it brings (the menu exporter's
// among them) were mapped and relocated before main, in every start, ahead of the local
// host's and the window's.
#include <libayatana-appindicator/app-indicator.h>

#include "base/result.h"

namespace orvane::webview::gtk {

struct IndicatorLibrary {
  decltype(&app_indicator_new) make;
  decltype(&app_indicator_set_icon_theme_path) set_icon_theme_path;
  decltype(&app_indicator_set_title) set_title;
  decltype(&app_indicator_set_menu) set_menu;
  decltype(&app_indicator_set_status) set_status;

  /// Loads the library the first time; later calls give the same table, or the same failure.
  static Result<const IndicatorLibrary*> load();
};

}  // namespace orvane::webview::gtk
