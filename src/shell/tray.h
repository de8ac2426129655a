#pragma once
// The tray icon and its five-entry menu.
#include <string>
#include <vector>

#include "base/result.h"
#include "webview/app.h"

namespace orvane::shell {

/// The menu's entries in display order, with their ids, texts and enabled states.
std::vector<webview::MenuEntry> build_tray_menu(const webview::App& app);

/// Creates the tray icon with the menu, the tooltip "Orvane", the default window icon and
/// both handlers. Main thread only.
Status create_tray_icon(const webview::App& app, std::vector<webview::MenuEntry> menu,
                        const webview::MenuItem& check_item);

/// Acts on a chosen entry: "open", "check", "update", "quit"; any other id does nothing.
void handle_tray_menu(const webview::MenuItem& check_item, const webview::App& app, const std::string& id);

/// A left click on the icon shows the window; every other event does nothing.
void handle_tray_click(const webview::App& app, const webview::TrayEvent& event);

}  // namespace orvane::shell
