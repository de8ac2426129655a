#include "webview/gtk/gtk_backend.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "os/files.h"
#include "webview/folders.h"
#include "webview/gtk/asset_scheme.h"
#include "webview/gtk/bridge_connection.h"
#include "webview/gtk/main_loop.h"
#include "webview/gtk/single_instance.h"
#include "webview/tray_handle_of.h"

namespace orvane::webview::gtk {

namespace {

// A window's handle: it acts on the window while the toolkit still has it.
class GtkWindowHandle final : public WindowHandle {
 public:
  explicit GtkWindowHandle(std::weak_ptr<WebWindow> window) : window_(std::move(window)) {}

  void show() override {
    if (WebWindow* window = live()) window->show();
  }
  void hide() override {
    if (WebWindow* window = live()) window->hide();
  }
  void focus() override {
    if (WebWindow* window = live()) window->focus();
  }
  void unminimize() override {
    if (WebWindow* window = live()) window->unminimize();
  }
  void navigate(const std::string& url) override {
    if (WebWindow* window = live()) window->navigate(url);
  }
  void eval(const std::string& script) override {
    if (WebWindow* window = live()) window->eval(script);
  }
  void eval_on_asset_page_loads(const std::string& script) override {
    if (WebWindow* window = live()) window->eval_on_asset_page_loads(script);
  }
  void ask_to_leave(const LeaveQuestion& question, std::function<void(bool leave)> answer) override {
    WebWindow* window = live();
    if (window == nullptr) return answer(true);
    window->ask_to_leave(question, std::move(answer));
  }

 private:
  WebWindow* live() const {
    std::shared_ptr<WebWindow> window = window_.lock();
    return window && !window->has_gone() ? window.get() : nullptr;
  }

  std::weak_ptr<WebWindow> window_;
};

}  // namespace

GtkBackend::~GtkBackend() {
  tear_down();
  if (quit_source_ != 0) g_source_remove(quit_source_);
  if (application_ != nullptr) g_object_unref(application_);
}

Status GtkBackend::build(const AppConfig& config, AppHandlers handlers) {
  config_ = config;
  handlers_ = std::move(handlers);
  main_thread_ = std::this_thread::get_id();
  // The window's class is the program name; the identifier keeps it equal to the desktop
  // entry's StartupWMClass whatever name the executable was started by.
  g_set_prgname(config_.identifier.c_str());
  application_ =
      TRY(register_instance(config_.identifier, config_.single_instance, [this](GtkApplication* application) {
        g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), this);
        g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
        g_signal_connect(application, "notify::is-registered", G_CALLBACK(on_registered), this);
      }));
  // A later launch hands its arguments and this process's working folder to the running
  // instance and ends with its status; nothing of this process's own has been created.
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    std::exit(run_application(application_, arguments_, config_.product_name));
  }
  dispatch_bridge_session_connection();
  notifications_ = std::make_shared<DesktopNotifications>(
      g_application_get_dbus_connection(G_APPLICATION(application_)), config_.product_name, config_.identifier,
      config_.default_window_icon, os::join_path(g_get_user_runtime_dir(), config_.identifier));
  // Hidden windows must not end the application: it runs until it is asked to quit.
  g_application_hold(G_APPLICATION(application_));
  // A quit signal becomes a request to quit from outside, the same road as the tray's, for
  // as long as this loop can take it; before and after, it ends the process with status 0.
  quit_signals_ = TRY(os::QuitSignals::open());
  quit_source_ = g_unix_fd_add(quit_signals_->readable(), G_IO_IN, on_quit_signal, this);
  return ok();
}

int GtkBackend::run() {
  main_thread_ = std::this_thread::get_id();
  run_application(application_, arguments_, config_.product_name);
  // Whatever was posted and not yet run is released, so nobody waits on it for ever.
  queue_.close();
  return exit_code_;
}

int GtkBackend::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (!g_application_command_line_get_is_remote(command_line)) {
    backend->run_setup_once();
    return 0;
  }
  SecondLaunch launch = read_second_launch(command_line);
  if (backend->handlers_.on_second_instance) backend->handlers_.on_second_instance(launch.arguments, launch.cwd);
  return 0;
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
  // Activation without a command line, as a desktop launcher may ask over the bus, counts
  // as the first start when nothing ran yet and as a second launch otherwise.
  auto* backend = static_cast<GtkBackend*>(self);
  if (!backend->setup_ran_) return backend->run_setup_once();
  if (backend->handlers_.on_second_instance) backend->handlers_.on_second_instance({}, "");
}

void GtkBackend::on_registered(GObject* application, GParamSpec*, gpointer self) {
  // Told once the bus has answered whether another instance runs, and before the toolkit's
  // own start-up (display, theme, settings), which follows this notification: what the
  // application starts here overlaps with all of that.
  auto* backend = static_cast<GtkBackend*>(self);
  GApplication* app = G_APPLICATION(application);
  if (!g_application_get_is_registered(app) || g_application_get_is_remote(app)) return;
  if (std::exchange(backend->sole_instance_told_, true)) return;
  if (backend->handlers_.on_sole_instance) backend->handlers_.on_sole_instance();
}

void GtkBackend::run_setup_once() {
  // A quit that came before the loop got here leaves nothing to set up.
  if (setup_ran_ || ending_) return;
  setup_ran_ = true;
  if (handlers_.setup) {
    if (Status setup = handlers_.setup(); !setup) return end_after_failed_setup(setup.error().text());
  }
  // A tray icon still to be made may yet fail the start, which must then end as a failed
  // setup: the ready event waits for it.
  if (pending_tray_) {
    ready_owed_ = true;
    return;
  }
  if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::ready);
}

void GtkBackend::end_after_failed_setup(const std::string& text) {
  std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
  ending_ = true;
  ready_owed_ = false;
  queue_.close();
  exit_code_ = 1;
  tear_down();
  g_application_quit(G_APPLICATION(application_));
}

gboolean GtkBackend::on_quit_signal(int, GIOCondition, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  backend->quit_signals_->drain();
  backend->end_loop(0);
  return G_SOURCE_CONTINUE;
}

void GtkBackend::end_loop(int code) {
  if (ending_) return;
  ending_ = true;
  // From here on nothing posted runs: it is released, so no caller waits on it.
  queue_.close();
  exit_code_ = code;
  if (handlers_.on_run_event) {
    // An exit asked for before the tray icon was made: the start is over all the same.
    if (std::exchange(ready_owed_, false)) handlers_.on_run_event(RunEvent::ready);
    handlers_.on_run_event(RunEvent::exit_requested);
    handlers_.on_run_event(RunEvent::exit);
  }
  tear_down();
  g_application_quit(G_APPLICATION(application_));
}

void GtkBackend::tear_down() {
  windows_.clear();
  downloads_.reset();
  if (pending_tray_source_ != 0) g_source_remove(std::exchange(pending_tray_source_, 0));
  pending_tray_.reset();
  tray_.reset();
}

bool GtkBackend::post(std::function<void()> task) { return queue_.post(std::move(task)); }

bool GtkBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

bool GtkBackend::request_exit(int code) {
  return post([this, code] { end_loop(code); });
}

void GtkBackend::cleanup_now() {
  // GTK may be touched from its own thread only; from elsewhere the windows and the tray
  // icon go with the process, which is about to end.
  if (on_main_thread()) tear_down();
}

Result<std::string> GtkBackend::app_data_dir() const { return user_data_dir_for(config_.identifier); }

std::optional<std::string> GtkBackend::resource_dir() const { return bundle_resource_dir(); }

Result<std::unique_ptr<WindowHandle>> GtkBackend::create_window(const WindowSpec& spec, WindowHooks hooks) {
  WebKitWebContext* context = webkit_web_context_get_default();
  if (!asset_route_) asset_route_.emplace(context, config_.asset_scheme, &config_.asset_handler);
  if (!downloads_) downloads_.emplace(context, notifications_);
  WindowParts parts{.asset_pages = config_.asset_scheme + "://localhost/",
                    .app_version = config_.version,
                    .developer_tools = config_.developer_tools,
                    .icon = config_.default_window_icon,
                    .gate = &config_.command_gate,
                    .options = options_,
                    .notifications = notifications_,
                    .on_destroyed = [this, label = spec.label] {
                      // The window reports its end from inside its own destruction; its
                      // object is freed once that has unwound.
                      auto node = windows_.extract(label);
                      if (node.empty()) return;
                      queue_on_main_loop([gone = std::move(node.mapped())] {});
                    }};
  auto window = std::make_shared<WebWindow>(context, spec, std::move(parts), std::move(hooks));
  windows_[spec.label] = window;
  return std::make_unique<GtkWindowHandle>(window);
}

Result<std::unique_ptr<TrayHandle>> GtkBackend::create_tray(TraySpec spec) {
  // Made from the loop's first turn, right after the first page load has been sent (that
  // load's source was added first, at the same priority), and before the window is first
  // shown, which waits for the next turn. Made here, the icon and the loading of its library
  // would delay the engine's first load. Nothing before it needs the icon, and
  // changes to its items meanwhile go into the menu still to be made; a failure ends the application as a
  // failed setup does, before anything is on screen.
  pending_tray_ = std::move(spec);
  pending_tray_source_ = g_idle_add_once(
      [](gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        backend->pending_tray_source_ = 0;
        backend->make_pending_tray();
      },
      this);
  return std::make_unique<TrayHandleOf<GtkBackend>>(*this);
}

void GtkBackend::make_pending_tray() {
  std::string icon_folder = os::join_path(g_get_user_runtime_dir(), config_.identifier);
  TraySpec spec = std::move(*pending_tray_);
  pending_tray_.reset();
  Result<std::unique_ptr<TrayIcon>> made = TrayIcon::create(config_.identifier, icon_folder, std::move(spec));
  if (!made) return end_after_failed_setup(made.error().text());
  tray_ = std::move(*made);
  if (std::exchange(ready_owed_, false) && handlers_.on_run_event) handlers_.on_run_event(RunEvent::ready);
}

MenuEntry* GtkBackend::pending_menu_entry(const std::string& id) {
  if (!pending_tray_) return nullptr;
  for (MenuEntry& entry : pending_tray_->menu) {
    if (!entry.separator && entry.id == id) return &entry;
  }
  return nullptr;
}

void GtkBackend::set_menu_item_text(const std::string& id, const std::string& text) {
  if (tray_) tray_->set_text(id, text);
  if (MenuEntry* entry = pending_menu_entry(id)) entry->text = text;
}
void GtkBackend::set_menu_item_enabled(const std::string& id, bool enabled) {
  if (tray_) tray_->set_enabled(id, enabled);
  if (MenuEntry* entry = pending_menu_entry(id)) entry->enabled = enabled;
}

}  // namespace orvane::webview::gtk
