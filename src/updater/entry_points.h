#pragma once
// What the rest of the program starts of the updater.
#include <string>

#include "webview/app.h"

namespace orvane::updater {

/// Body of the background thread: first check after 8 s, then hourly, until an update is
/// installed or "update-ready.json" exists.
void background_update_check(webview::App app, std::string data_dir);

/// Body of the thread the tray's "Check for updates" starts.
void menu_update_check(webview::App app, webview::MenuItem check_item);

/// The tray's update entry: writes "restart-requested" holding "1" into the data folder.
void request_restart(const webview::App& app);

}  // namespace orvane::updater
