/*
 * Opens the indicator library at run time, resolves its functions by name, and keeps the outcome,
 * table or error, in one static.
 */
#include "webview/gtk/indicator_library.h"

#include "os/shared_library.h"

namespace orvane::webview::gtk {

namespace {

template <typename Function>
Status bind(const os::SharedLibrary& library, const char* name, Function& function) {
  // The cast checks nothing: the name must be that of the function the field's type was taken
  // from.
  function = reinterpret_cast<Function>(TRY(library.symbol(name)));
  return ok();
}

// The first failed lookup ends the load with its error, so no half-filled table gets out.
Result<IndicatorLibrary> load_once() {
  os::SharedLibrary library = TRY(os::SharedLibrary::open(ORVANE_INDICATOR_LIBRARY));
  IndicatorLibrary table{};
  TRY(bind(library, "app_indicator_new", table.make));
  TRY(bind(library, "app_indicator_set_icon_theme_path", table.set_icon_theme_path));
  TRY(bind(library, "app_indicator_set_title", table.set_title));
  TRY(bind(library, "app_indicator_set_menu", table.set_menu));
  TRY(bind(library, "app_indicator_set_status", table.set_status));
  return table;
}

}  // namespace

Result<const IndicatorLibrary*> IndicatorLibrary::load() {
  // Only the main thread makes tray icons; the static's guard keeps it right even so.
  static const Result<IndicatorLibrary> loaded = load_once();
  if (!loaded) return failure(loaded.error().with_text("the tray icon's library: " + loaded.error().text()));
  // Points into the static, so the caller must not free it.
  return &*loaded;
}

}  // namespace orvane::webview::gtk
