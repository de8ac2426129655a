/*
 * Reports an update check in the menus: the entry passed in is disabled while check_for_update
 * runs, and the tray's update entry, when registered, then takes the returned result as its label
 * unless that result announces a restart.
 */
#include "updater/menu_states.h"

#include "shell/update_menu_item.h"
#include "updater/app_check.h"
#include "updater/entry_points.h"
#include "updater/feed_check.h"

namespace orvane::updater {

void show_update_ready(const webview::App& app, const std::string& version) {
  auto update = app.try_state<shell::UpdateMenuItem>();
  if (!update) return;
  update->item.set_text("Restart to update to " + version);
  update->item.set_enabled(true);
}

void menu_update_check(webview::App app, webview::MenuItem check_item) {
  menu_update_check_with(std::move(app), std::move(check_item), {});
}

void menu_update_check_with(webview::App app, webview::MenuItem check_item, UpdaterTools tools) {
  check_item.set_text("Checking\u2026");
  check_item.set_enabled(false);
  if (auto data_dir = app.app_data_dir()) {
    std::string result = check_for_update(app, *data_dir, tools);
    // An installed update has already been shown, with the entry enabled.
    auto update = app.try_state<shell::UpdateMenuItem>();
    if (update && !is_restart_result(result)) update->item.set_text(result);
  }
  // Reached also when no data folder was found, so the entry becomes clickable again even if no
  // check ran.
  check_item.set_text("Check for updates");
  check_item.set_enabled(true);
}

}  // namespace orvane::updater
