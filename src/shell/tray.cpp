#include "shell/tray.h"

#include "manifest/build_settings.h"
#include "os/thread.h"
#include "shell/exit.h"
#include "shell/show_window.h"
#include "updater/entry_points.h"

namespace orvane::shell {

std::vector<webview::MenuEntry> build_tray_menu(const webview::App&) {
  std::string version_line = "Orvane " + std::string(settings::version());
  return {
      {"open", "Open Orvane", true, false},
      {"check", "Check for updates", true, false},
      // Only a label until an installed update turns it into the restart entry.
      {"update", version_line, false, false},
      {"", "", true, true},
      {"quit", "Quit Orvane", true, false},
  };
}

Status create_tray_icon(const webview::App& app, std::vector<webview::MenuEntry> menu,
                        const webview::MenuItem& check_item) {
  webview::TraySpec spec;
  spec.menu = std::move(menu);
  spec.tooltip = "Orvane";
  spec.icon = app.default_window_icon();
  spec.on_menu = [app, check_item](const std::string& id) { handle_tray_menu(check_item, app, id); };
  spec.on_event = [app](const webview::TrayEvent& event) { handle_tray_click(app, event); };
  return app.create_tray(std::move(spec));
}

void handle_tray_menu(const webview::MenuItem& check_item, const webview::App& app, const std::string& id) {
  if (id == "open") {
    show_main_window(app);
  } else if (id == "check") {
    // The check's own thread disables and relabels the item; the handler returns at once.
    os::spawn_detached_thread([app, check_item] { updater::menu_update_check(app, check_item); });
  } else if (id == "update") {
    updater::request_restart(app);
  } else if (id == "quit") {
    exit_application(app);
  }
}

void handle_tray_click(const webview::App& app, const webview::TrayEvent& event) {
  // Press and release both count. AppIndicator on Linux delivers no clicks on the icon
  // itself (its click opens the menu), so this runs only where the tray reports them.
  if (event.kind == webview::TrayEvent::Kind::click && event.button == webview::TrayEvent::Button::left) {
    show_main_window(app);
  }
}

}  // namespace orvane::shell
