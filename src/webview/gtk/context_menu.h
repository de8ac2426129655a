#pragma once
// The page's context menu, as a desktop app offers it.
#include <webkit2/webkit2.h>

namespace orvane::webview::gtk {

/// Keeps the editing, spelling, link and media items of the engine's menu and drops those
/// that lead nowhere in a window of one page: history, stop and reload, and every "open in
/// a new window"; the inspector stays only with `developer_tools`. Separators left at an end
/// or next to each other go too. False when nothing is left to show.
bool trim_context_menu(WebKitContextMenu* menu, bool developer_tools);

/// Trims every context menu of `view` so before it shows; one left empty is not shown.
void trim_context_menus_of(WebKitWebView* view, bool developer_tools);

}  // namespace orvane::webview::gtk
