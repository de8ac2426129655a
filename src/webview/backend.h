#pragma once
// What a backend provides: the list a port implements (PORTING.md says what each entry must
// do and which tests prove it). The program never sees this: it talks to App, Window and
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
  std::function<void(RunEvent)> on_run_event;
};

/// What a window tells the application, always on the main thread.
struct WindowHooks {
  /// A close or quit request of the window's own (its button or keys); the event's
  /// prevent_close keeps the window.
  std::function<void(WindowEvent&)> on_event;
  /// A page of the window started or finished loading.
  std::function<void(PageLoadEvent, const std::string& url)> on_page_load;
  /// The window has gone after a close request nobody prevented.
  std::function<void()> on_closed;
};

/// A window the backend made. Main thread only. The backend keeps the window until the user
/// closes it or the loop ends; from then on every call does nothing, and dropping the handle
/// never closes the window.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  /// Brings the window to the front and gives it the keyboard; shows it first if need be.
  virtual void focus() = 0;
  virtual void unminimize() = 0;
  virtual void navigate(const std::string& url) = 0;
  /// Runs `script` in the page as soon as the page can run it: at once when it has finished
  /// loading, else when its load has finished, in the order given.
  virtual void eval(const std::string& script) = 0;
  /// Runs `script` at the end of every later load of a compiled-in page, replacing the
  /// script kept before.
  virtual void eval_on_asset_page_loads(const std::string& script) = 0;
  /// Asks the page whether it may be left, as closing it would (its "beforeunload"), within
  /// `question.page_limit`; when the page asks to stay, shows the window and asks the user
  /// `question`. `answer` is called once, on the main thread: true to leave (the page agreed,
  /// did not answer in time, or the user chose to leave), false to stay; true at once once
  /// the window has gone. A question already open takes the new one's answer too.
  virtual void ask_to_leave(const LeaveQuestion& question, std::function<void(bool leave)> answer) = 0;
};

/// The tray icon the backend made. Main thread only; changes to an unknown id do nothing.
class TrayHandle {
 public:
  virtual ~TrayHandle() = default;
  virtual void set_item_text(const std::string& id, const std::string& text) = 0;
  virtual void set_item_enabled(const std::string& id, bool enabled) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  /// Takes the identity and handlers; a second instance hands over here and exits 0. The
  /// instance that stays calls `on_sole_instance` from inside this call, as early as the
  /// single-instance check allows.
  virtual Status build(const AppConfig& config, AppHandlers handlers) = 0;
  /// Runs the event loop on the calling thread, which becomes the main thread, and gives the
  /// exit code. Setup runs first, once, before any window exists; `RunEvent::ready` follows
  /// once setup has succeeded and the tray it asked for is made. A failed setup is fatal, and
  /// so is a tray that cannot be made: the windows and tray go, "Failed to setup app: {error}"
  /// goes to the standard error stream and run() gives 1 without any run event.
  virtual int run() = 0;

  /// Runs `task` on the main thread, in posting order. False once the loop accepts no more.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  /// Asks the loop to end with `code`: `exit_requested`, then `exit`, then the windows and
  /// the tray go. False when the request cannot be delivered.
  virtual bool request_exit(int code) = 0;
  /// Tears the windows and the tray down at once, for an exit that the loop can no longer run.
  virtual void cleanup_now() = 0;

  virtual Result<std::string> app_data_dir() const = 0;
  virtual std::optional<std::string> resource_dir() const = 0;

  /// Main thread only. Makes the window, visible and focused, with its page `spec.page`
  /// under the asset scheme, and the page bridge in it. The WindowSpec's `on_page_load` is the
  /// application's: the backend reports through `hooks`.
  virtual Result<std::unique_ptr<WindowHandle>> create_window(const WindowSpec& spec, WindowHooks hooks) = 0;
  /// Main thread only; called at most once. The icon may be made later, on the loop's first
  /// turns, but before `RunEvent::ready`; changes made to its items meanwhile are in it.
  virtual Result<std::unique_ptr<TrayHandle>> create_tray(TraySpec spec) = 0;
};

}  // namespace orvane::webview
