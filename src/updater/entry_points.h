#pragma once
// What the rest of the program starts of the updater.
#include <chrono>
#include <string>

#include "updater/updater_tools.h"
#include "webview/app.h"

namespace orvane::updater {

struct BackgroundTimings {
  std::chrono::nanoseconds first_delay = std::chrono::seconds(8);
  std::chrono::nanoseconds interval = std::chrono::seconds(3600);
};

/// Body of the background thread: first check after 8 s, then hourly, until an update is
/// installed or "update-ready.json" exists.
void background_update_check(webview::App app, std::string data_dir);
/// The same loop with its timings and tools given (tests shorten the one and point the other).
void background_update_check_with(webview::App app, std::string data_dir, BackgroundTimings timings,
                                  UpdaterTools tools);

/// Body of the thread the tray's "Check for updates" starts.
void menu_update_check(webview::App app, webview::MenuItem check_item);
void menu_update_check_with(webview::App app, webview::MenuItem check_item, UpdaterTools tools);

/// The tray's update entry: writes "restart-requested" holding "1" into the data folder.
void request_restart(const webview::App& app);

}  // namespace orvane::updater
