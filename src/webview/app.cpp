/*
 * Carries the application handle's calls to a backend and turns the backend's callbacks into calls
 * of the program's own handlers. Copies of App share one AppShared, and a Window adds just a
 * label, which is looked up again on the main thread whenever a request runs. Window requests are
 * posted and return at once, while window lookups and menu changes wait for the main thread.
 * AppBuilder must build first, which hands the backend its handlers, and then run, which installs
 * the run-event handler, runs the loop and stops the workers.
 */
#include "webview/app.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "os/workers.h"
#include "webview/backend.h"
#include "webview/main_thread_call.h"

namespace orvane::webview {

// Members are destroyed in reverse order of declaration, so their order here matters. The mutex
// guards only set_up; the window map has no lock and relies on staying on the main thread.
struct AppShared {
  AppConfig config;
  std::unique_ptr<Backend> backend;
  // Empty until AppBuilder::run fills it; a run event that arrives before then is dropped.
  std::function<void(App, RunEvent)> run_handler;
  // Whether setup has succeeded; workers started before it may wait for it.
  std::mutex setup_mutex;
  // The _any variant is needed because only it can wait with a stop token.
  std::condition_variable_any setup_done;
  bool set_up = false;
  os::Workers workers;
  std::function<void(const Window&, WindowEvent&)> window_event_handler;
  // Main thread only. Declared after the backend, so that they go before it.
  std::map<std::string, std::unique_ptr<WindowHandle>> windows;
  std::unique_ptr<TrayHandle> tray;
};

App::App(std::shared_ptr<AppShared> shared) : shared_(std::move(shared)) {}

bool App::post(std::function<void()> task) const { return shared_->backend->post(std::move(task)); }

bool App::spawn_worker(std::string name, std::function<void(std::stop_token)> body) const {
  return shared_->workers.spawn(std::move(name), std::move(body));
}

WeakApp App::weak() const { return WeakApp(shared_); }

// Gives the value of set_up at the end of the wait, so a stop requested after setup succeeded
// still gives true. A failed setup never sets the flag, and then only the stop token ends the
// wait.
bool App::wait_for_setup(const std::stop_token& stop) const {
  std::unique_lock lock(shared_->setup_mutex);
  return shared_->setup_done.wait(lock, stop, [this] { return shared_->set_up; });
}

std::optional<App> WeakApp::lock() const {
  if (auto shared = shared_.lock()) return App(std::move(shared));
  return std::nullopt;
}

void App::check_main_thread([[maybe_unused]] std::source_location caller) const {
#ifdef ORVANE_SEQUENCE_CHECKS
  if (shared_->backend->on_main_thread()) return;
  std::fprintf(stderr, "%s is for the main thread only, and was called from another (%s:%u)\n", caller.function_name(),
               caller.file_name(), static_cast<unsigned>(caller.line()));
  std::fflush(stderr);
  std::abort();
#endif
}

std::optional<Window> App::window(const std::string& label) const {
  // Window existence is asked of the main thread, so a lookup from a worker sees exactly
  // the windows that requests posted after it will find.
  bool found = false;
  // The lambda writes to a local by reference, which works only because the call waits until the
  // lambda has run.
  if (!call_on_main_thread(*shared_->backend, [&] { found = shared_->windows.contains(label); })) {
    return std::nullopt;
  }
  if (!found) return std::nullopt;
  return Window(*this, label);
}

Result<std::string> App::app_data_dir() const { return shared_->backend->app_data_dir(); }
std::optional<std::string> App::resource_dir() const { return shared_->backend->resource_dir(); }
std::optional<Image> App::default_window_icon() const { return shared_->config.default_window_icon; }
const AppConfig& App::config() const { return shared_->config; }

bool App::exit(int code) const { return shared_->backend->request_exit(code); }

// _Exit skips static destructors and atexit handlers, so the backend's cleanup has to come first.
void App::cleanup_and_exit_now(int code) const {
  shared_->backend->cleanup_now();
  std::_Exit(code);
}

Status App::create_window(const WindowSpec& spec) const {
  check_main_thread();
  if (spec.label.empty()) return failure("a window needs a label");
  if (shared_->windows.contains(spec.label)) return failure("a window labelled " + spec.label + " already exists");
  // The hooks hold the application weakly: the backend keeps them as long as the window.
  std::weak_ptr<AppShared> weak = shared_;
  WindowHooks hooks;
  // The locked pointer keeps the shared state alive for the whole handler call. The event is
  // passed on by reference, so that the handler's changes to it reach the backend.
  hooks.on_event = [weak, label = spec.label](WindowEvent& event) {
    auto shared = weak.lock();
    if (shared && shared->window_event_handler) shared->window_event_handler(Window(App(shared), label), event);
  };
  hooks.on_page_load = [weak, label = spec.label, handler = spec.on_page_load](PageLoadEvent event,
                                                                               const std::string& url) {
    auto shared = weak.lock();
    if (shared && handler) handler(Window(App(shared), label), event, url);
  };
  // Erasing the entry destroys the handle and frees the label for a new window; requests still
  // queued for the old one then find nothing.
  hooks.on_closed = [weak, label = spec.label] {
    if (auto shared = weak.lock()) shared->windows.erase(label);
  };
  // The right side of an assignment is evaluated first, so a failed creation returns before
  // operator[] can leave a null handle under the label.
  shared_->windows[spec.label] = TRY(shared_->backend->create_window(spec, std::move(hooks)));
  return ok();
}

Status App::create_tray(TraySpec spec) const {
  check_main_thread();
  if (shared_->tray) return failure("the tray icon already exists");
  // Compares each pair once: three entries give 0-1, 0-2 and 1-2. Separators are skipped in the
  // outer loop, so several may share the empty id.
  for (size_t i = 0; i < spec.menu.size(); ++i) {
    for (size_t j = i + 1; j < spec.menu.size(); ++j) {
      if (!spec.menu[i].separator && spec.menu[i].id == spec.menu[j].id) {
        return failure("menu item id " + spec.menu[i].id + " is used twice");
      }
    }
  }
  shared_->tray = TRY(shared_->backend->create_tray(std::move(spec)));
  return ok();
}

// The pointer is good only on the main thread and only until the window's entry is erased, so look
// it up inside each task and don't keep it.
WindowHandle* App::window_handle(const std::string& label) const {
  auto found = shared_->windows.find(label);
  return found == shared_->windows.end() ? nullptr : found->second.get();
}

TrayHandle* App::tray_handle() const { return shared_->tray.get(); }

Backend& App::backend() const { return *shared_->backend; }

// True means that the task was accepted, not that the window exists. The queued task holds a
// strong App, which keeps the shared state alive until the task has run or been released.
bool Window::post_to_window(std::function<void(WindowHandle&)> act) const {
  return app_.post([app = app_, label = label_, act = std::move(act)] {
    if (WindowHandle* window = app.window_handle(label)) act(*window);
  });
}

bool Window::show() const {
  return post_to_window([](WindowHandle& window) { window.show(); });
}
bool Window::hide() const {
  return post_to_window([](WindowHandle& window) { window.hide(); });
}
bool Window::unminimize() const {
  return post_to_window([](WindowHandle& window) { window.unminimize(); });
}
bool Window::set_focus() const {
  return post_to_window([](WindowHandle& window) { window.focus(); });
}
bool Window::navigate(std::string url) const {
  return post_to_window([url = std::move(url)](WindowHandle& window) { window.navigate(url); });
}
bool Window::eval(std::string script) const {
  return post_to_window([script = std::move(script)](WindowHandle& window) { window.eval(script); });
}
bool Window::ask_to_leave(LeaveQuestion question, std::function<void(bool leave)> answer) const {
  // Posts directly instead of through post_to_window, which would drop the request for a missing
  // window and leave the caller without an answer.
  return app_.post([app = app_, label = label_, question = std::move(question), answer = std::move(answer)] {
    WindowHandle* window = app.window_handle(label);
    if (window == nullptr) return answer(true);
    window->ask_to_leave(question, answer);
  });
}
bool Window::eval_on_asset_page_loads(std::string script) const {
  return post_to_window(
      [script = std::move(script)](WindowHandle& window) { window.eval_on_asset_page_loads(script); });
}

// Capturing this and the text by reference relies on the call waiting for the main thread. Without
// a tray the change is skipped, and the result does not show it.
bool MenuItem::set_text(std::string text) const {
  return call_on_main_thread(app_.backend(), [this, &text] {
    if (TrayHandle* tray = app_.tray_handle()) tray->set_item_text(id_, text);
  });
}
bool MenuItem::set_enabled(bool enabled) const {
  return call_on_main_thread(app_.backend(), [this, enabled] {
    if (TrayHandle* tray = app_.tray_handle()) tray->set_item_enabled(id_, enabled);
  });
}

AppBuilder& AppBuilder::on_second_instance(
    std::function<void(App, const std::vector<std::string>&, const std::string&)> handler) {
  second_instance_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::prepare(std::function<Status(App)> step) {
  prepare_ = std::move(step);
  return *this;
}
AppBuilder& AppBuilder::setup(std::function<Status(App)> step) {
  setup_ = std::move(step);
  return *this;
}
AppBuilder& AppBuilder::on_window_event(std::function<void(const Window&, WindowEvent&)> handler) {
  window_event_ = std::move(handler);
  return *this;
}

Result<App> AppBuilder::build(AppConfig config, std::unique_ptr<Backend> backend) {
  auto shared = std::make_shared<AppShared>();
  shared->config = std::move(config);
  shared->backend = std::move(backend);
  App app(shared);
  // The handlers hold the shared state weakly: the backend lives inside it.
  std::weak_ptr<AppShared> weak = shared;
  // Runs the body with a strong App, or does nothing once the shared state has gone.
  auto with_app = [weak](auto&& body) {
    if (auto strong = weak.lock()) body(App(strong));
  };
  AppHandlers handlers;
  handlers.on_second_instance = [with_app, handler = second_instance_](const std::vector<std::string>& args,
                                                                       const std::string& cwd) {
    if (handler) with_app([&](App app) { handler(app, args, cwd); });
  };
  // Shared by the two closures below to carry the prepare step's result to setup; it starts as ok,
  // so having no prepare step counts as success.
  auto prepared = std::make_shared<Status>(ok());
  handlers.on_sole_instance = [weak, prepared, step = prepare_] {
    auto strong = weak.lock();
    if (step && strong) *prepared = step(App(strong));
  };
  handlers.setup = [weak, prepared, step = setup_]() -> Status {
    // A failed prepare step returns here, so the setup step never runs and set_up stays false.
    TRY(*prepared);
    auto strong = weak.lock();
    if (!strong) return ok();
    if (step) TRY(step(App(strong)));
    {
      // Changing the flag under the mutex keeps a worker from missing the notification between its
      // check of the flag and its wait.
      std::lock_guard lock(strong->setup_mutex);
      strong->set_up = true;
    }
    strong->setup_done.notify_all();
    return ok();
  };
  // Set before the backend's build, which already runs the prepare step.
  shared->window_event_handler = window_event_;
  handlers.on_run_event = [with_app](RunEvent event) {
    with_app([&](App app) {
      // The handler is looked up at each event, since run() installs it only after this closure
      // was made.
      if (auto& handler = app.shared_run_handler()) handler(app, event);
    });
  };
  TRY(shared->backend->build(shared->config, std::move(handlers)));
  return app;
}

// The handler goes in before the loop starts, so that the first run event finds it.
int AppBuilder::run(App app, std::function<void(App, RunEvent)> on_run_event) {
  app.shared_run_handler() = std::move(on_run_event);
  int code = app.backend().run();
  // The loop has ended and released every task still queued, so no worker waits on it.
  std::vector<std::string> stuck = app.shared_->workers.stop_and_join();
  if (!stuck.empty()) {
    // Destructors of this process's globals must not run under a live thread.
    std::string names;
    // Joins the names with commas: "a" and "b" give "a, b".
    for (const std::string& name : stuck) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "Orvane: ending with workers still running (%s)\n", names.c_str());
    // _Exit need not flush open streams, so all of them are flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

// Gives a reference to the stored handler itself, through which run() assigns it.
std::function<void(App, RunEvent)>& App::shared_run_handler() const { return shared_->run_handler; }

}  // namespace orvane::webview
