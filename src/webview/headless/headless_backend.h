#pragma once
// A backend without a screen for the tests: a real event loop on the thread that calls
// run(), windows and a tray kept as plain state, every request recorded, and ways for a
// test to act as the user (choose a menu entry, close a window, launch again).
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "webview/app.h"
#include "webview/backend.h"
#include "webview/headless/recorder.h"
#include "webview/headless/task_queue.h"
#include "webview/page_bridge.h"

namespace orvane::webview::headless {

struct HeadlessOptions {
  /// The application-data folder; unset: the user's data folder for the identifier.
  std::optional<std::string> app_data_dir;
  /// The resource folder; unset: none.
  std::optional<std::string> resource_dir;
};

/// A window as the headless backend holds it.
struct WindowState {
  std::string label;
  std::string title;
  /// The address of the page shown, such as "orvane://localhost/index.html".
  std::string url;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  Rgba background;
  bool visible = true;
  bool minimized = false;
  bool focused = true;
  bool maximized = false;
  /// Whether the pointer is pressed on the page, which a window move starts from.
  bool pointer_pressed = false;
};

/// The tray icon as the headless backend holds it, with the entries' current state.
struct TrayState {
  std::vector<MenuEntry> menu;
  std::string tooltip;
  std::optional<Image> icon;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  const Recorder& recorder() const { return recorder_; }
  /// Copies of the current state; callable from any thread.
  std::optional<WindowState> window_state(const std::string& label) const;
  std::optional<TrayState> tray_state() const;
  /// The failure text of a setup that failed, once run() has returned.
  std::optional<std::string> setup_failure() const;

  // What the user or the system does; callable from any thread, carried out on the loop.
  // Each gives false when the loop accepts no more work.
  /// Chooses a tray menu entry by id; a disabled or unknown entry is ignored, as on screen.
  bool choose_menu_item(const std::string& id);
  bool send_tray_event(TrayEvent event);
  /// Asks to close a window, as its close button does.
  bool request_close(const std::string& label);
  /// Asks for the application's quit from a window, as its quit key does.
  bool request_quit(const std::string& label);
  /// Minimises a window, as the user does.
  bool minimize(const std::string& label);
  bool deliver_second_instance(std::vector<std::string> args, std::string cwd);
  bool reopen();
  /// How the page and the user answer the questions whether a page may be left: true (the
  /// default) leaves, false stays.
  void answer_leave_questions(bool leave) { leave_answer_ = leave; }
  /// Presses the pointer on the page of window `label`, as a page's title bar is pressed
  /// before it asks to move the window.
  bool press_pointer(const std::string& label);
  /// Posts a message to the bridge's channel as the bridge's script in the top frame of
  /// window `label` does: the command's name and the address the frame had when it called,
  /// each absent when the message lacks it. Gives the reply the script receives; nothing
  /// when there is no such window or the loop has ended.
  std::optional<std::string> send_bridge_message(const std::string& label, std::optional<std::string> command,
                                                 std::optional<std::string> page);
  /// Calls `command` from the top frame of window `label` at the address it shows now.
  std::optional<std::string> invoke_command(const std::string& label, const std::string& command);
  /// Posts to the page's own channel, which any frame can write to; gives the error it receives.
  std::string send_page_message(const std::optional<std::string>& command);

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

  // The window handles' and the tray handle's work, by label; main thread only.
  void show_window(const std::string& label);
  void hide_window(const std::string& label);
  void unminimize_window(const std::string& label);
  void focus_window(const std::string& label);
  void navigate_window(const std::string& label, const std::string& url);
  void eval_in_window(const std::string& label, const std::string& script);
  void eval_on_asset_page_loads(const std::string& label, const std::string& script);
  /// Records the question and answers as the user set with `answer_leave_questions`.
  void ask_to_leave(const std::string& label, const LeaveQuestion& question, std::function<void(bool leave)> answer);
  void set_menu_item_text(const std::string& id, const std::string& text);
  void set_menu_item_enabled(const std::string& id, bool enabled);
  /// Whether window `label` is the one made as number `serial`.
  bool is_window(const std::string& label, uint64_t serial) const;

 private:
  class BridgeControls;
  struct LiveWindow {
    WindowState state;
    WindowSpec spec;
    WindowHooks hooks;
    uint64_t serial = 0;
    std::unique_ptr<BridgeControls> controls;
    std::unique_ptr<PageBridge> bridge;
  };

  void record(Action action, std::string subject = {}, std::string detail = {});
  /// Hands the window's handler an event of `kind` from window `label`, on the loop; nothing
  /// when there is no such window.
  std::optional<WindowEvent> deliver_window_event(const std::string& label, WindowEvent::Kind kind);
  /// Runs `change` on the window's state under the lock; false when there is no such window.
  bool change_window(const std::string& label, const std::function<void(WindowState&)>& change);
  /// Asks the window's navigation guard and, when it allows, loads `url`.
  void load_if_allowed(const std::string& label, const std::string& url);
  /// Queues the started and finished load events of `url` in window `label`.
  void queue_page_load(const std::string& label, const std::string& url);
  void emit_page_load(const std::string& label, PageLoadEvent event, const std::string& url);
  void finish_loop(int code);
  void tear_down();

  HeadlessOptions options_;
  AppConfig config_;
  AppHandlers handlers_;
  Recorder recorder_;
  TaskQueue tasks_;
  std::atomic<std::thread::id> main_thread_{};
  std::atomic<bool> loop_ended_ = false;
  std::optional<int> exit_code_;

  mutable std::mutex state_mutex_;
  std::map<std::string, LiveWindow> windows_;
  uint64_t windows_made_ = 0;
  std::optional<TrayState> tray_;
  std::function<void(const std::string&)> on_menu_;
  std::function<void(const TrayEvent&)> on_tray_event_;
  std::optional<std::string> setup_failure_;
  std::atomic<bool> leave_answer_ = true;
};

/// The headless backend with the given folders.
std::unique_ptr<HeadlessBackend> make_headless_backend(HeadlessOptions options = {});

/// The headless backend an application was built with; null when it runs on another.
HeadlessBackend* headless_backend_of(const App& app);

}  // namespace orvane::webview::headless
