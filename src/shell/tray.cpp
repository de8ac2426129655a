#include "shell/tray.h"

#include "localhost/local_host.h"
#include "shell/lifecycle.h"
#include "shell/show_window.h"
#include "shell/update_flow.h"

namespace orvane::shell {

std::vector<webview::MenuEntry> build_tray_menu(const webview::App& app) {
  std::vector<webview::MenuEntry> menu{{"open", "Open Orvane", true, false}};
  // An install that the system's package manager updates offers no check of its own.
  if (app.try_state<UpdateFlow>()) menu.push_back({"check", "Check for updates", true, false});
  // Only a label until an installed update turns it into the restart entry.
  menu.push_back({"update", "Orvane " + app.config().version, false, false});
  menu.push_back({"", "", true, true});
  menu.push_back({"quit", "Quit Orvane", true, false});
  return menu;
}

Status create_tray_icon(const webview::App& app, std::vector<webview::MenuEntry> menu,
                        const webview::MenuItem& check_item) {
  app.check_main_thread();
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
    // After the local host kept stopping, this is the user's way to try once more.
    localhost::retry_local_host(app);
    show_main_window(app);
  } else if (id == "check") {
    // The check's own worker disables and relabels the item; the handler returns at once.
    app.spawn_worker("menu update check", [weak = app.weak(), check_item_id = check_item.id()](std::stop_token stop) {
      if (auto app = weak.lock()) menu_update_check(*app, webview::MenuItem(*app, check_item_id), stop);
    });
  } else if (id == "update") {
    // The restart leaves the page as a quit does, so it asks the same question first.
    after_leave_question(app, [app] { request_restart(app); });
  } else if (id == "quit") {
    quit_application(app);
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
