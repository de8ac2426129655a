#include "webview/gtk/context_menu.h"

#include <algorithm>
#include <array>

namespace orvane::webview::gtk {

namespace {

// Back would leave the product for the launch screen; a new window is never made, so its
// items would do nothing; reload belongs to the window's keys, where the launch screen is
// told apart from the product's page.
constexpr std::array kDeadEnds{
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
};

bool dropped(WebKitContextMenuAction action, bool developer_tools) {
  if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) return !developer_tools;
  return std::ranges::find(kDeadEnds, action) != kDeadEnds.end();
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

}  // namespace

bool trim_context_menu(WebKitContextMenu* menu, bool developer_tools) {
  // Walked from the end, so that removing an item leaves the ones still to look at in place.
  bool after_separator = true;  // the end of the menu counts as one
  for (guint index = webkit_context_menu_get_n_items(menu); index-- > 0;) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, index);
    bool separator = is_separator(item);
    if ((separator && after_separator) ||
        (!separator && dropped(webkit_context_menu_item_get_stock_action(item), developer_tools))) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    after_separator = separator;
  }
  // Anything still at the top is the separator that ended the first kept group.
  if (webkit_context_menu_get_n_items(menu) > 0) {
    WebKitContextMenuItem* first = webkit_context_menu_first(menu);
    if (is_separator(first)) webkit_context_menu_remove(menu, first);
  }
  return webkit_context_menu_get_n_items(menu) > 0;
}

void trim_context_menus_of(WebKitWebView* view, bool developer_tools) {
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer developer) -> gboolean {
                     return !trim_context_menu(menu, GPOINTER_TO_INT(developer) != 0);
                   }),
                   GINT_TO_POINTER(developer_tools ? 1 : 0));
}

}  // namespace orvane::webview::gtk
