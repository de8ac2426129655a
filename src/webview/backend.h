#pragma once
// What a backend provides. The program never sees this: it talks to App, Window and
// MenuItem, which check their input and forward here.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webview/types.h"

namespace orvane::webview {

/// An entry of a menu as the backend builds it.
struct MenuEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
};

struct TraySpec {
  std::vector<MenuEntry> menu;
  std::string tooltip;
  std::optional<Image> icon;
  /// Called on the main thread with the id of a chosen, enabled entry.
  std::function<void(const std::string& id)> on_menu;
  /// Called on the main thread for events of the icon itself.
  std::function<void(const TrayEvent&)> on_event;
};

/// The handlers the application is built with.
struct AppHandlers {
  /// A later launch's arguments, its program name first. A platform that hands the running
  /// application links of its scheme by other means than a launch's arguments (the macOS
  /// "open URLs" event) delivers them here too, each after a program name.
  std::function<void(const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
  /// Called once, on the building thread, as soon as this process is known to be the only
  /// instance: before the toolkit starts and long before setup.
  std::function<void()> on_sole_instance;
  std::function<Status()> setup;
  std::function<void(const Window&, WindowEvent&)> on_window_event;
  std::function<void(RunEvent)> on_run_event;
};

class Backend {
 public:
  virtual ~Backend() = default;

  /// Takes the identity and handlers; a second instance hands over here and exits 0. The
  /// instance that stays calls `on_sole_instance` from inside this call, as early as the
  /// single-instance check allows.
  virtual Status build(const AppConfig& config, AppHandlers handlers) = 0;
  /// Runs the event loop on the calling thread, which becomes the main thread, and gives the
  /// exit code. Setup runs first, once, before any window exists; a failed setup is fatal:
  /// the windows and tray go, "Failed to setup app: {error}" goes to the standard error
  /// stream and run() gives 1 without any run event.
  virtual int run() = 0;

  /// Runs `task` on the main thread, in posting order. False once the loop accepts no more.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  /// Asks the loop to end with `code`. False when the request cannot be delivered.
  virtual bool request_exit(int code) = 0;
  /// Tears the windows and the tray down at once, for an exit that the loop can no longer run.
  virtual void cleanup_now() = 0;

  virtual Result<std::string> app_data_dir() const = 0;
  virtual std::optional<std::string> resource_dir() const = 0;

  // Main thread only.
  virtual Status create_window(const WindowSpec& spec, App app) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual void show_window(const std::string& label) = 0;
  virtual void hide_window(const std::string& label) = 0;
  virtual void unminimize_window(const std::string& label) = 0;
  virtual void focus_window(const std::string& label) = 0;
  virtual void navigate_window(const std::string& label, const std::string& url) = 0;
  /// Runs `script` in the window's page as soon as the page can run it: at once when it has
  /// finished loading, else when its load has finished.
  virtual void eval_in_window(const std::string& label, const std::string& script) = 0;
  /// Runs `script` at the end of every later load of a compiled-in page in the window,
  /// replacing the script kept before.
  virtual void eval_on_asset_page_loads(const std::string& label, const std::string& script) = 0;
  /// Asks the page in the window whether it may be left, as closing it would (its
  /// "beforeunload"), within `question.page_limit`; when the page asks to stay, shows the
  /// window and asks the user `question`. `answer` is called once, on the main thread: true
  /// to leave (the page agreed, did not answer in time, or the user chose to leave), false
  /// to stay. Without such a window it answers true at once. A question already open takes
  /// the new one's answer too.
  virtual void ask_to_leave(const std::string& label, const LeaveQuestion& question,
                            std::function<void(bool leave)> answer) = 0;
  virtual Status create_tray(TraySpec spec) = 0;
  virtual void set_menu_item_text(const std::string& id, const std::string& text) = 0;
  virtual void set_menu_item_enabled(const std::string& id, bool enabled) = 0;
};

}  // namespace orvane::webview
