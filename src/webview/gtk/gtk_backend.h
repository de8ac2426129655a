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
#include "webview/gtk/make_gtk_backend.h"
#include "webview/gtk/tray_icon.h"
#include "webview/gtk/web_window.h"

namespace orvane::webview::gtk {

class GtkBackend final : public Backend {
 public:
  /// `arguments` are the process's own, handed to the running instance by a second launch.
  GtkBackend(std::vector<std::string> arguments, GtkOptions options)
      : arguments_(std::move(arguments)), options_(std::move(options)) {}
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

  Result<std::unique_ptr<WindowHandle>> create_window(const WindowSpec& spec, WindowHooks hooks) override;
  Result<std::unique_ptr<TrayHandle>> create_tray(TraySpec spec) override;

  // The tray handle's work: on the icon, or on the menu still to be made.
  void set_menu_item_text(const std::string& id, const std::string& text);
  void set_menu_item_enabled(const std::string& id, bool enabled);

 private:
  static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer self);
  static void on_activate(GApplication* application, gpointer self);
  static void on_registered(GObject* application, GParamSpec* property, gpointer self);
  static gboolean on_quit_signal(int fd, GIOCondition condition, gpointer self);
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

  std::vector<std::string> arguments_;
  GtkOptions options_;
  AppConfig config_;
  AppHandlers handlers_;
  MainLoopQueue queue_;
  GtkApplication* application_ = nullptr;
  // Set by build and run on the thread that runs the loop, read by on_main_thread on any.
  std::atomic<std::thread::id> main_thread_{};
  bool setup_ran_ = false;
  // Setup has succeeded and the ready event waits for the tray icon it asked for.
  bool ready_owed_ = false;
  bool sole_instance_told_ = false;
  std::optional<AssetSchemeRoute> asset_route_;
  std::optional<os::QuitSignals> quit_signals_;
  unsigned quit_source_ = 0;
  bool ending_ = false;
  int exit_code_ = 0;
  // Made with the bus connection once registered; the windows and downloads hold it.
  std::shared_ptr<DesktopNotifications> notifications_;
  std::optional<DownloadSaver> downloads_;
  std::map<std::string, std::shared_ptr<WebWindow>> windows_;
  std::unique_ptr<TrayIcon> tray_;
  // The tray icon setup asked for, until the loop makes it.
  std::optional<TraySpec> pending_tray_;
  unsigned pending_tray_source_ = 0;
};

}  // namespace orvane::webview::gtk
