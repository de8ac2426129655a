#pragma once
#include <string>

#include "webview/app.h"

namespace orvane::updater {

/// Relabels the tray's update entry "Restart to update to {version}" and enables it, when
/// the entry is registered.
void show_update_ready(const webview::App& app, const std::string& version);

}  // namespace orvane::updater
