#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus):
// notifications go out under the application's name and icon, and what the user does with
// one comes back to whoever sent it.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webview/types.h"

namespace orvane::webview::gtk {

class DesktopNotifications {
 public:
  struct Action {
    std::string key;
    std::string label;
  };
  /// Told the key of the action the user chose: kClicked for a click on the notification.
  using ActionHandler = std::function<void(const std::string& key)>;
  static constexpr const char* kClicked = "default";

  /// Talks to the service on `bus` (none: nothing is shown). The icon is the theme's icon
  /// named `identifier` where the theme has one, else `icon` written once into
  /// `icon_folder`; the desktop entry is named by `identifier` too.
  DesktopNotifications(GDBusConnection* bus, std::string app_name, std::string identifier, std::optional<Image> icon,
                       std::string icon_folder);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  ~DesktopNotifications();

  /// Shows a notification; `on_action` is called on the main thread for each action the
  /// user takes, until it is withdrawn or closed. Gives the number to withdraw it by.
  uint64_t show(const std::string& title, const std::string& body, const std::vector<Action>& actions,
                ActionHandler on_action);
  /// Takes it off the desktop; its handler is not called any more.
  void withdraw(uint64_t notice);

 private:
  struct Sent {
    uint32_t id = 0;
    ActionHandler on_action;
  };
  static void on_signal(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer self);
  static void on_shown(GObject* bus, GAsyncResult* result, gpointer reply);
  const std::string& app_icon();
  void close_on_desktop(uint32_t id);

  GDBusConnection* bus_ = nullptr;
  std::string app_name_;
  std::string identifier_;
  std::optional<Image> icon_;
  std::string icon_folder_;
  std::optional<std::string> app_icon_;
  std::string icon_file_;
  // Ends the replies still awaited when this goes.
  GCancellable* replies_ = nullptr;
  guint subscription_ = 0;
  uint64_t next_notice_ = 1;
  std::map<uint64_t, Sent> sent_;
};

}  // namespace orvane::webview::gtk
