#pragma once
// The update check bound to the running application: its menu and its restart.
#include <string>

#include "updater/restart.h"
#include "updater/updater_tools.h"
#include "webview/app.h"

namespace orvane::updater {

/// The watcher's actions on the running application: its local host, its exit, and the
/// relaunch of the bundle that holds `executable_path`'s answer.
RestartActions application_restart_actions(const webview::App& app, const UpdaterTools& tools);

/// `check_for_update` whose installation shows the restart entry and starts the watcher.
std::string check_for_update(const webview::App& app, const std::string& data_dir, const UpdaterTools& tools = {});

}  // namespace orvane::updater
