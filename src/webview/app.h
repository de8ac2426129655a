#pragma once
// The application handle the program is written against. Cheap to copy, usable from any
// thread; everything that touches the screen is carried out on the main thread.
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "webview/backend.h"
#include "webview/types.h"

namespace orvane::webview {

struct AppShared;
class WeakApp;

class App {
 public:
  explicit App(std::shared_ptr<AppShared> shared);

  /// Runs `task` on the main thread after every task posted before it.
  bool post(std::function<void()> task) const;

  /// Starts a worker thread owned by the application. When the event loop has ended the
  /// worker's stop token is triggered and the worker is joined (within a bound). Workers
  /// should hold the application weakly (`weak()`), so that their own handle never keeps it
  /// alive. False, and nothing started, once the loop has ended.
  bool spawn_worker(std::string name, std::function<void(std::stop_token)> body) const;
  /// Waits until setup has succeeded, which may be long after a worker of the prepare step
  /// started; false when `stop` was requested first.
  bool wait_for_setup(const std::stop_token& stop) const;
  /// A handle that does not keep the application alive.
  WeakApp weak() const;

  /// Ends the process with a report when the caller is not on the main thread. The rule of
  /// every entry documented "main thread only"; checked where ORVANE_SEQUENCE_CHECKS is set.
  void check_main_thread(std::source_location caller = std::source_location::current()) const;

  /// Registers application-wide state by type; a second registration keeps the first value.
  template <class T>
  void manage(T value) const {
    std::lock_guard lock(state_mutex());
    state_map().try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
  }
  /// Registered state of type T, or null when none is registered.
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(state_mutex());
    auto found = state_map().find(std::type_index(typeid(T)));
    if (found == state_map().end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  /// The window with this label, if it exists.
  std::optional<Window> window(const std::string& label) const;
  Result<std::string> app_data_dir() const;
  std::optional<std::string> resource_dir() const;
  std::optional<Image> default_window_icon() const;
  const AppConfig& config() const;

  /// Asks the event loop to end with `code`; false when it no longer accepts requests.
  bool exit(int code) const;
  /// The fallback when `exit` could not be delivered: tear down and end the process now.
  [[noreturn]] void cleanup_and_exit_now(int code) const;

  /// Main thread only.
  Status create_window(const WindowSpec& spec) const;
  /// Main thread only. The menu items' ids must be unique.
  Status create_tray(TraySpec spec) const;

  Backend& backend() const;
  /// The run-event handler the event loop was started with.
  std::function<void(App, RunEvent)>& shared_run_handler() const;

 private:
  friend class AppBuilder;
  std::mutex& state_mutex() const;
  std::unordered_map<std::type_index, std::shared_ptr<void>>& state_map() const;
  std::shared_ptr<AppShared> shared_;
};

/// A handle on the application that does not keep it alive.
class WeakApp {
 public:
  WeakApp() = default;
  explicit WeakApp(std::weak_ptr<AppShared> shared) : shared_(std::move(shared)) {}
  /// The application while it is still there.
  std::optional<App> lock() const;

 private:
  std::weak_ptr<AppShared> shared_;
};

/// A window found by its label. Every request goes to the main thread; a window that has
/// gone by then ignores it.
class Window {
 public:
  Window(App app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  const App& app() const { return app_; }

  bool show() const;
  bool hide() const;
  bool unminimize() const;
  bool set_focus() const;
  bool navigate(std::string url) const;
  /// Runs `script` in the page once the page can run it; a page still loading gets it when
  /// its load has finished.
  bool eval(std::string script) const;
  /// Asks the page, and the user when the page wants to stay, whether the window's page may
  /// be left (see Backend::ask_to_leave); `answer` runs on the main thread. False when the
  /// loop accepts no more requests, and `answer` never runs.
  bool ask_to_leave(LeaveQuestion question, std::function<void(bool leave)> answer) const;
  /// Runs `script` again each time a compiled-in page (the launch screen) finishes loading
  /// in this window from now on, a reload among them; a later call replaces it.
  bool eval_on_asset_page_loads(std::string script) const;

 private:
  App app_;
  std::string label_;
};

/// A menu entry whose text and enabled state can be changed from any thread. The caller
/// waits until the main thread has applied the change (inline when already on it).
class MenuItem {
 public:
  MenuItem(App app, std::string id) : app_(std::move(app)), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  bool set_text(std::string text) const;
  bool set_enabled(bool enabled) const;

 private:
  App app_;
  std::string id_;
};

/// Builds the application and runs its event loop.
class AppBuilder {
 public:
  AppBuilder& on_second_instance(std::function<void(App, const std::vector<std::string>&, const std::string&)> handler);
  /// Runs `step` as soon as this process is known to be the only instance, before the
  /// toolkit and the loop start, for work that should not wait for them. A failure ends the
  /// start as a failed setup would, when setup's turn comes.
  AppBuilder& prepare(std::function<Status(App)> step);
  AppBuilder& setup(std::function<Status(App)> step);
  AppBuilder& on_window_event(std::function<void(const Window&, WindowEvent&)> handler);

  /// Builds with the given backend. A second instance hands over and exits inside this call.
  Result<App> build(AppConfig config, std::unique_ptr<Backend> backend);
  /// Runs the event loop on this thread until it ends; gives the exit code.
  int run(App app, std::function<void(App, RunEvent)> on_run_event);

 private:
  std::function<void(App, const std::vector<std::string>&, const std::string&)> second_instance_;
  std::function<Status(App)> prepare_;
  std::function<Status(App)> setup_;
  std::function<void(const Window&, WindowEvent&)> window_event_;
};

}  // namespace orvane::webview
