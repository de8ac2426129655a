#pragma once
// The tray icon and its five-entry menu.
#include <string>
#include <vector>

#include "base/result.h"
#include "localhost/local_host.h"
#include "shell/update_flow.h"
#include "webview/app.h"

namespace orvane::shell {

/// What the tray's entries act on; the program holds each for as long as the tray exists.
struct TrayActions {
  /// "Open Orvane" asks it for one more try after the supervisor gave up.
  localhost::LocalHost& local_host;
  /// Null when the system's package manager updates the app: the menu offers no check.
  UpdateFlow* updates = nullptr;
  /// "Check for updates", relabelled while its check runs.
  webview::MenuItem check_item;
};

/// The menu's entries in display order, with their ids, texts and enabled states; the check
/// entry only when `offers_check`.
std::vector<webview::MenuEntry> build_tray_menu(const webview::App& app, bool offers_check);

/// Creates the tray icon with the menu, the tooltip "Orvane", the default window icon and
/// both handlers. Main thread only.
Status create_tray_icon(const webview::App& app, std::vector<webview::MenuEntry> menu, TrayActions actions);

/// Acts on a chosen entry: "open", "check", "update", "quit"; any other id does nothing.
void handle_tray_menu(const TrayActions& actions, const webview::App& app, const std::string& id);

/// A left click on the icon shows the window; every other event does nothing.
void handle_tray_click(const webview::App& app, const webview::TrayEvent& event);

}  // namespace orvane::shell
