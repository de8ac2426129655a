/*
 * Plays an application's windows and tray in memory, with the thread that calls run() working
 * through queued tasks as the event loop. build() has to come first, since it stores the
 * configuration and handlers that the rest reads. User actions such as closing a window or
 * choosing a menu entry are posted as tasks, which look up their target only when they run. State
 * shared with other threads sits behind state_mutex_, which is not recursive, so window and tray
 * callbacks are taken out under the lock and called after its release.
 */
#include "webview/headless/headless_backend.h"

#include <cstdio>

#include "webview/folders.h"
#include "webview/main_thread_call.h"
#include "webview/tray_handle_of.h"

namespace orvane::webview::headless {

// The window's side of the bridge's commands, on the window's recorded state.
class HeadlessBackend::BridgeControls final : public BridgeWindow {
 public:
  BridgeControls(HeadlessBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}

  Status start_dragging() override {
    bool pressed = false;
    // The exchange uses the press up: one press_pointer allows one drag, and a second
    // start_dragging fails until the pointer is pressed again.
    backend_.change_window(label_, [&](WindowState& state) { pressed = std::exchange(state.pointer_pressed, false); });
    if (!pressed) return failure("no pointer press to start dragging from");
    backend_.record(Action::start_dragging, label_);
    return ok();
  }
  void toggle_maximize() override {
    backend_.change_window(label_, [](WindowState& state) { state.maximized = !state.maximized; });
  }
  // A window that is gone reads as a default WindowState, so it reports not maximised here and an
  // empty title below.
  bool is_maximized() const override { return backend_.window_state(label_).value_or(WindowState{}).maximized; }
  std::string title() const override { return backend_.window_state(label_).value_or(WindowState{}).title; }

 private:
  HeadlessBackend& backend_;
  std::string label_;
};

namespace {

// A window's handle: it acts on the window made under its serial number, and on no later
// window of the same label.
class HeadlessWindow final : public WindowHandle {
 public:
  HeadlessWindow(HeadlessBackend& backend, std::string label, uint64_t serial)
      : backend_(backend), label_(std::move(label)), serial_(serial) {}

  void show() override {
    if (live()) backend_.show_window(label_);
  }
  void hide() override {
    if (live()) backend_.hide_window(label_);
  }
  void focus() override {
    if (live()) backend_.focus_window(label_);
  }
  void unminimize() override {
    if (live()) backend_.unminimize_window(label_);
  }
  void navigate(const std::string& url) override {
    if (live()) backend_.navigate_window(label_, url);
  }
  void eval(const std::string& script) override {
    if (live()) backend_.eval_in_window(label_, script);
  }
  void eval_on_asset_page_loads(const std::string& script) override {
    if (live()) backend_.eval_on_asset_page_loads(label_, script);
  }
  void ask_to_leave(const LeaveQuestion& question, std::function<void(bool leave)> answer) override {
    // With the window gone there is no page to hold anyone back, so the caller is told at once
    // that it may leave, and nothing is recorded.
    if (!live()) return answer(true);
    backend_.ask_to_leave(label_, question, std::move(answer));
  }

 private:
  // The check and the act that follows take the lock separately. They agree only because handles
  // are used on the main thread, which is also where a close removes windows.
  bool live() const { return backend_.is_window(label_, serial_); }

  HeadlessBackend& backend_;
  std::string label_;
  uint64_t serial_;
};

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {}

// Defined here because BridgeControls is only declared in the header, and destroying the windows'
// unique_ptrs needs the complete type.
HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<HeadlessBackend> make_headless_backend(HeadlessOptions options) {
  return std::make_unique<HeadlessBackend>(std::move(options));
}

HeadlessBackend* headless_backend_of(const App& app) { return dynamic_cast<HeadlessBackend*>(&app.backend()); }

void HeadlessBackend::record(Action action, std::string subject, std::string detail) {
  recorder_.add(Record{action, std::move(subject), std::move(detail), {}});
}

Status HeadlessBackend::build(const AppConfig& config, AppHandlers handlers) {
  config_ = config;
  handlers_ = std::move(handlers);
  // A folder given in the options wins. Otherwise it is worked out here, and a failure to do so
  // ends the build before on_sole_instance is called.
  if (!options_.app_data_dir) {
    std::string folder = TRY(user_data_dir_for(config_.identifier));
    options_.app_data_dir = folder;
  }
  // The recorded backend has no other instance to meet: it is the only one at once.
  if (handlers_.on_sole_instance) handlers_.on_sole_instance();
  return ok();
}

int HeadlessBackend::run() {
  // Set before setup runs, so that on_main_thread() is already true inside it. Until then the
  // stored id is the default one, which matches no running thread.
  main_thread_ = std::this_thread::get_id();
  if (handlers_.setup) {
    if (Status setup = handlers_.setup(); !setup) {
      {
        std::lock_guard lock(state_mutex_);
        setup_failure_ = setup.error().text();
      }
      std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().text().c_str());
      // A failed setup ends the loop before it starts: no run event is sent, and tasks that setup
      // had posted are dropped.
      finish_loop(1);
      return 1;
    }
  }
  if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::ready);
  while (!exit_code_) tasks_.pop()();
  // The loop looks at exit_code_ after each task, so tasks still queued behind the exit do not
  // run. Whatever the two exit handlers below post is accepted by the queue but dropped in
  // finish_loop.
  int code = *exit_code_;
  record(Action::exit_requested, {}, std::to_string(code));
  if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::exit_requested);
  record(Action::exit, {}, std::to_string(code));
  if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::exit);
  finish_loop(code);
  return code;
}

// The order matters: loop_ended_ makes request_exit refuse, closing the queue releases pending
// closures, and only then do the windows and tray go.
void HeadlessBackend::finish_loop(int code) {
  exit_code_ = code;
  loop_ended_ = true;
  tasks_.close();
  tear_down();
}

void HeadlessBackend::tear_down() {
  // The program's handlers (a window's guards, the tray's menu) may hold the application,
  // which holds this backend: letting them go here is what lets the application be freed
  // once the loop has ended.
  std::map<std::string, LiveWindow> windows;
  std::function<void(const std::string&)> on_menu;
  std::function<void(const TrayEvent&)> on_tray_event;
  {
    std::lock_guard lock(state_mutex_);
    // Swapped into locals declared outside the locked block, so the handlers are destroyed after
    // the lock is released. Their destructors may run program code that asks this backend for
    // state and would otherwise deadlock.
    windows.swap(windows_);
    tray_.reset();
    on_menu.swap(on_menu_);
    on_tray_event.swap(on_tray_event_);
  }
}

bool HeadlessBackend::post(std::function<void()> task) { return tasks_.push(std::move(task)); }

bool HeadlessBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

bool HeadlessBackend::request_exit(int code) {
  if (loop_ended_) return false;
  // True means the request was queued. The first one to run decides: after requests for 2 and then
  // 5, the loop stops with 2 and the second task is dropped.
  return post([this, code] {
    if (!exit_code_) exit_code_ = code;
  });
}

// Lets go of windows, tray and their handlers without closing the queue; tasks that run later find
// no window and do nothing to it.
void HeadlessBackend::cleanup_now() { tear_down(); }

Result<std::string> HeadlessBackend::app_data_dir() const {
  if (!options_.app_data_dir) return failure("the application has not been built");
  return *options_.app_data_dir;
}

std::optional<std::string> HeadlessBackend::resource_dir() const { return options_.resource_dir; }

std::optional<WindowState> HeadlessBackend::window_state(const std::string& label) const {
  std::lock_guard lock(state_mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.state;
}

std::optional<TrayState> HeadlessBackend::tray_state() const {
  std::lock_guard lock(state_mutex_);
  return tray_;
}

std::optional<std::string> HeadlessBackend::setup_failure() const {
  std::lock_guard lock(state_mutex_);
  return setup_failure_;
}

Result<std::unique_ptr<WindowHandle>> HeadlessBackend::create_window(const WindowSpec& spec, WindowHooks hooks) {
  WindowState state{spec.label,      spec.title,     config_.asset_scheme + "://localhost/" + spec.page,
                    spec.width,      spec.height,    spec.min_width,
                    spec.min_height, spec.background};
  uint64_t serial = 0;
  {
    std::lock_guard lock(state_mutex_);
    // Serials start at 1 and are not reused. If "main" is made as 1, closed and made again as 2, a
    // handle still holding 1 no longer matches in is_window.
    serial = ++windows_made_;
    LiveWindow& window = windows_[spec.label];
    window = LiveWindow{state, spec, std::move(hooks), serial, std::make_unique<BridgeControls>(*this, spec.label), {}};
    // The bridge refers to the controls and to config_'s command gate. The controls live on the
    // heap and are declared before the bridge in LiveWindow, so they outlast it when the window is
    // destroyed.
    window.bridge = std::make_unique<PageBridge>(spec.label, config_.version, &config_.command_gate, *window.controls);
  }
  record(Action::create_window, spec.label, state.url);
  // This only queues the load events, so a window made during setup gets them after the ready
  // event, once the loop is turning.
  load_if_allowed(spec.label, state.url);
  return std::make_unique<HeadlessWindow>(*this, spec.label, serial);
}

bool HeadlessBackend::is_window(const std::string& label, uint64_t serial) const {
  std::lock_guard lock(state_mutex_);
  auto found = windows_.find(label);
  return found != windows_.end() && found->second.serial == serial;
}

bool HeadlessBackend::change_window(const std::string& label, const std::function<void(WindowState&)>& change) {
  std::lock_guard lock(state_mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return false;
  // Runs with state_mutex_ held, so `change` must not call anything that takes the lock again,
  // such as window_state.
  change(found->second.state);
  return true;
}

void HeadlessBackend::show_window(const std::string& label) {
  // The state changes before the record is added, so a thread woken by the record already reads
  // the new state. The methods below keep the same order.
  change_window(label, [](WindowState& state) { state.visible = true; });
  record(Action::show, label);
}

void HeadlessBackend::hide_window(const std::string& label) {
  change_window(label, [](WindowState& state) {
    state.visible = false;
    // Showing the window again does not bring focus back: after hide and show it stays unfocused
    // until focus_window is called.
    state.focused = false;
  });
  record(Action::hide, label);
}

void HeadlessBackend::unminimize_window(const std::string& label) {
  change_window(label, [](WindowState& state) { state.minimized = false; });
  record(Action::unminimize, label);
}

void HeadlessBackend::focus_window(const std::string& label) {
  // Focus acts only on a window the user can see, as a window manager does.
  change_window(label, [](WindowState& state) { state.focused = state.visible && !state.minimized; });
  // Recorded even when the window was hidden or minimised and gained no focus: the log tells what
  // was asked, the window's state what came of it.
  record(Action::focus, label);
}

void HeadlessBackend::navigate_window(const std::string& label, const std::string& url) {
  // Recorded before the guard is asked, so a refused navigation leaves two records: navigate, then
  // navigation_refused.
  record(Action::navigate, label, url);
  load_if_allowed(label, url);
}

void HeadlessBackend::load_if_allowed(const std::string& label, const std::string& url) {
  std::function<bool(const std::string&)> guard;
  {
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // Copied out so that the guard runs without the lock and may itself query or change windows.
    guard = found->second.spec.on_navigation;
  }
  // The first page passes the guard too, as it does in a real web view.
  if (guard && !guard(url)) {
    record(Action::navigation_refused, label, url);
    return;
  }
  queue_page_load(label, url);
}

void HeadlessBackend::queue_page_load(const std::string& label, const std::string& url) {
  // Both events are queued together, so work that the started handler posts runs after the
  // finished event. If the window closes in between, the finished event is dropped by
  // emit_page_load.
  post([this, label, url] { emit_page_load(label, PageLoadEvent::started, url); });
  post([this, label, url] { emit_page_load(label, PageLoadEvent::finished, url); });
}

void HeadlessBackend::emit_page_load(const std::string& label, PageLoadEvent event, const std::string& url) {
  std::function<void(PageLoadEvent, const std::string&)> handler;
  {
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // The address changes only when the load starts; until the queued event runs, window_state
    // still gives the previous page.
    if (event == PageLoadEvent::started) found->second.state.url = url;
    handler = found->second.hooks.on_page_load;
  }
  // Recorded before the handler is called, so requests the handler makes come later in the log
  // than the load that led to them.
  record(event == PageLoadEvent::started ? Action::page_load_started : Action::page_load_finished, label, url);
  if (handler) handler(event, url);
}

void HeadlessBackend::eval_in_window(const std::string& label, const std::string& script) {
  record(Action::eval, label, script);
}

void HeadlessBackend::eval_on_asset_page_loads(const std::string& label, const std::string& script) {
  record(Action::eval_on_asset_page_loads, label, script);
}

void HeadlessBackend::ask_to_leave(const std::string& label, const LeaveQuestion& question,
                                   std::function<void(bool leave)> answer) {
  record(Action::ask_to_leave, label, question.text);
  // The answer is given before this method returns, so callers must be ready for their callback to
  // run inside the call.
  answer(leave_answer_);
}

Result<std::unique_ptr<TrayHandle>> HeadlessBackend::create_tray(TraySpec spec) {
  // Checked before anything is stored, so a refused icon leaves an existing tray and its handlers
  // as they were.
  if (spec.icon && !pixels_match_size(*spec.icon)) return failure("the tray icon's pixels do not match its size");
  {
    std::lock_guard lock(state_mutex_);
    tray_ = TrayState{spec.menu, spec.tooltip, spec.icon};
    on_menu_ = std::move(spec.on_menu);
    on_tray_event_ = std::move(spec.on_event);
  }
  // Added directly because record() leaves the menu empty. This is also why the menu was copied
  // into the tray's state above and not moved.
  recorder_.add(Record{Action::create_tray, {}, spec.tooltip, spec.menu});
  return std::make_unique<TrayHandleOf<HeadlessBackend>>(*this);
}

void HeadlessBackend::set_menu_item_text(const std::string& id, const std::string& text) {
  {
    std::lock_guard lock(state_mutex_);
    if (tray_) {
      for (MenuEntry& entry : tray_->menu) {
        if (!entry.separator && entry.id == id) entry.text = text;
      }
    }
  }
  // An unknown id, or no tray at all, changes nothing but is still recorded.
  record(Action::menu_text, id, text);
}

void HeadlessBackend::set_menu_item_enabled(const std::string& id, bool enabled) {
  {
    std::lock_guard lock(state_mutex_);
    if (tray_) {
      for (MenuEntry& entry : tray_->menu) {
        if (!entry.separator && entry.id == id) entry.enabled = enabled;
      }
    }
  }
  record(Action::menu_enabled, id, enabled ? "true" : "false");
}

bool HeadlessBackend::choose_menu_item(const std::string& id) {
  return post([this, id] {
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(state_mutex_);
      if (!tray_) return;
      // Judged when the task runs, not when the choice was posted, so an entry disabled in the
      // meantime is ignored although the caller got true. With duplicate ids the last entry
      // decides.
      bool enabled = false;
      for (const MenuEntry& entry : tray_->menu) {
        if (!entry.separator && entry.id == id) enabled = entry.enabled;
      }
      if (!enabled) return;
      handler = on_menu_;
    }
    // Called without the lock, since a menu handler may well change an entry's text, which takes
    // the same mutex.
    if (handler) handler(id);
  });
}

bool HeadlessBackend::send_tray_event(TrayEvent event) {
  return post([this, event] {
    std::function<void(const TrayEvent&)> handler;
    {
      std::lock_guard lock(state_mutex_);
      handler = on_tray_event_;
    }
    if (handler) handler(event);
  });
}

std::optional<WindowEvent> HeadlessBackend::deliver_window_event(const std::string& label, WindowEvent::Kind kind) {
  std::function<void(WindowEvent&)> handler;
  {
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return std::nullopt;
    handler = found->second.hooks.on_event;
  }
  WindowEvent event{kind};
  // The handler gets the event by reference, and the copy returned carries what it set, such as
  // prevent_close. An empty result means there was no window, not that there was no handler.
  if (handler) handler(event);
  return event;
}

bool HeadlessBackend::request_close(const std::string& label) {
  return post([this, label] {
    auto event = deliver_window_event(label, WindowEvent::Kind::close_requested);
    if (!event || event->prevent_close) return;
    std::function<void()> on_closed;
    {
      std::lock_guard lock(state_mutex_);
      // Looked up again because the handler ran without the lock and may have removed the window,
      // for example through cleanup_now().
      auto found = windows_.find(label);
      if (found == windows_.end()) return;
      // Moved out before the erase so that it outlives the window. When it runs, window_state
      // already gives nothing for the label.
      on_closed = std::move(found->second.hooks.on_closed);
      windows_.erase(found);
    }
    record(Action::window_closed, label);
    if (on_closed) on_closed();
  });
}

bool HeadlessBackend::request_quit(const std::string& label) {
  // The event's outcome is not used: quitting is left to the handler, which has to request the
  // exit itself.
  return post([this, label] { (void)deliver_window_event(label, WindowEvent::Kind::quit_requested); });
}

bool HeadlessBackend::minimize(const std::string& label) {
  return post([this, label] {
    // Like press_pointer, this is the user's doing and not a request of the program, so it changes
    // the state without a record.
    change_window(label, [](WindowState& state) {
      state.minimized = true;
      state.focused = false;
    });
  });
}

bool HeadlessBackend::deliver_second_instance(std::vector<std::string> args, std::string cwd) {
  return post([this, args = std::move(args), cwd = std::move(cwd)] {
    if (handlers_.on_second_instance) handlers_.on_second_instance(args, cwd);
  });
}

bool HeadlessBackend::reopen() {
  return post([this] {
    if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::reopen);
  });
}

bool HeadlessBackend::press_pointer(const std::string& label) {
  return post([this, label] { change_window(label, [](WindowState& state) { state.pointer_pressed = true; }); });
}

std::optional<std::string> HeadlessBackend::send_bridge_message(const std::string& label,
                                                                std::optional<std::string> command,
                                                                std::optional<std::string> page) {
  std::optional<std::string> reply;
  call_on_main_thread(*this, [&] {
    // The lock covers only the lookup. The bridge's controls take state_mutex_ themselves, for
    // instance in start_dragging, so answering under it would deadlock.
    PageBridge* bridge = nullptr;
    {
      std::lock_guard lock(state_mutex_);
      auto found = windows_.find(label);
      if (found != windows_.end()) bridge = found->second.bridge.get();
    }
    // Answered on the main thread, where nothing removes the window meanwhile.
    if (bridge != nullptr) reply = bridge->answer(command, page);
  });
  return reply;
}

std::optional<std::string> HeadlessBackend::invoke_command(const std::string& label, const std::string& command) {
  std::optional<WindowState> state = window_state(label);
  if (!state) return std::nullopt;
  // The address is read before the message reaches the loop, so a navigation that starts in
  // between does not change the page the command claims to come from.
  return send_bridge_message(label, command, state->url);
}

std::string HeadlessBackend::send_page_message(const std::optional<std::string>& command) {
  // Needs neither a window nor a running loop, as the refusal depends on the command alone.
  return PageBridge::refuse_page_message(command);
}

}  // namespace orvane::webview::headless
