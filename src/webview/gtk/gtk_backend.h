#pragma once
// The real backend: GTK 3, WebKitGTK 4.1, AppIndicator and GApplication.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/signals.h"
#include "webview/backend.h"
#include "webview/gtk/asset_scheme.h"
#include "webview/gtk/desktop_notifications.h"
#include "webview/gtk/downloads.h"
#include "webview/gtk/main_loop.h"
#include "webview/gtk/tray_icon.h"
#include "webview/gtk/web_window.h"

namespace orvane::webview::gtk {

class GtkBackend final : public Backend {
 public:
  /// `arguments` are the process's own, handed to the running instance by a second launch.
  explicit GtkBackend(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;
  ~GtkBackend() override;

  Status build(const AppConfig& config, AppHandlers handlers) override;
  int run() override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  bool request_exit(int code) override;
  void cleanup_now() override;
  Result<std::string> app_data_dir() const override;
  std::optional<std::string> resource_dir() const override;

  Status create_window(const WindowSpec& spec, App app) override;
  bool has_window(const std::string& label) const override;
  void show_window(const std::string& label) override;
  void hide_window(const std::string& label) override;
  void unminimize_window(const std::string& label) override;
  void focus_window(const std::string& label) override;
  void navigate_window(const std::string& label, const std::string& url) override;
  void eval_in_window(const std::string& label, const std::string& script) override;
  void eval_on_asset_page_loads(const std::string& label, const std::string& script) override;
  void ask_to_leave(const std::string& label, const LeaveQuestion& question,
                    std::function<void(bool leave)> answer) override;
  Status create_tray(TraySpec spec) override;
  void set_menu_item_text(const std::string& id, const std::string& text) override;
  void set_menu_item_enabled(const std::string& id, bool enabled) override;

 private:
  static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer self);
  static void on_activate(GApplication* application, gpointer self);
  static void on_registered(GObject* application, GParamSpec* property, gpointer self);
  static gboolean on_quit_signal(int fd, GIOCondition condition, gpointer self);
  /// Registers on the session bus, which tells whether another instance runs.
  Status register_instance();
  void hand_over_and_exit();
  void run_setup_once();
  /// Ends the run as a setup that failed with `text` does.
  void end_after_failed_setup(const std::string& text);
  /// Makes the tray icon that setup asked for, or ends the run as a failed setup.
  void make_pending_tray();
  /// The entry `id` of the tray menu still to be made, if there is one.
  MenuEntry* pending_menu_entry(const std::string& id);
  /// The one way out of the loop: run events, tear-down, quit.
  void end_loop(int code);
  void tear_down();
  WebWindow* find_window(const std::string& label) const;

  std::vector<std::string> arguments_;
  AppConfig config_;
  AppHandlers handlers_;
  MainLoopQueue queue_;
  GtkApplication* application_ = nullptr;
  std::thread::id main_thread_;
  bool setup_ran_ = false;
  bool sole_instance_told_ = false;
  std::optional<AssetSchemeRoute> asset_route_;
  std::optional<os::QuitSignals> quit_signals_;
  unsigned quit_source_ = 0;
  bool ending_ = false;
  int exit_code_ = 0;
  // Made with the bus connection once registered; the windows and downloads hold it.
  std::shared_ptr<DesktopNotifications> notifications_;
  std::optional<DownloadSaver> downloads_;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  std::unique_ptr<TrayIcon> tray_;
  // The tray icon setup asked for, until the loop makes it.
  std::optional<TraySpec> pending_tray_;
  unsigned pending_tray_source_ = 0;
};

}  // namespace orvane::webview::gtk
