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

namespace orvane::webview::gtk {

namespace {

// An argument vector in GLib's form over `arguments`, which must outlive it.
std::vector<char*> argument_vector(std::vector<std::string>& arguments) {
  std::vector<char*> vector;
  for (std::string& argument : arguments) vector.push_back(argument.data());
  vector.push_back(nullptr);
  return vector;
}

std::string take_error(GError*& error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

GtkBackend::~GtkBackend() {
  tear_down();
  if (quit_source_ != 0) g_source_remove(quit_source_);
  if (application_ != nullptr) g_object_unref(application_);
}

Status GtkBackend::register_instance() {
  GError* error = nullptr;
  if (g_application_register(G_APPLICATION(application_), nullptr, &error)) return ok();
  return failure(take_error(error));
}

Status GtkBackend::build(const AppConfig& config, AppHandlers handlers) {
  config_ = config;
  handlers_ = std::move(handlers);
  main_thread_ = std::this_thread::get_id();
  // The command line is handled so that a second launch hands its arguments and folder over
  // to the running instance, which is the one registered under the identifier on the bus.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                              (config_.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  // The window's class is the program name; the identifier keeps it equal to the desktop
  // entry's StartupWMClass whatever name the executable was started by.
  g_set_prgname(config_.identifier.c_str());
  for (bool alone : {false, true}) {
    if (alone) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    if (application_ != nullptr) g_object_unref(application_);
    application_ = gtk_application_new(config_.identifier.c_str(), flags);
    if (application_ == nullptr) return failure("the application identifier " + config_.identifier + " is not valid");
    g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(application_, "notify::is-registered", G_CALLBACK(on_registered), this);
    auto registered = register_instance();
    if (registered) break;
    // Without a usable session bus the application still runs, only without a single
    // instance; a failure to register even then is the end.
    if (alone) return failure(registered.error().with_text("the application could not be registered: " + registered.error().text()));
  }
  if (g_application_get_is_remote(G_APPLICATION(application_))) hand_over_and_exit();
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

void GtkBackend::hand_over_and_exit() {
  // The running instance receives the arguments and this process's working folder and
  // answers with its status; nothing of this process's own has been created.
  std::vector<std::string> arguments = arguments_;
  if (arguments.empty()) arguments.push_back(config_.product_name);
  std::vector<char*> argv = argument_vector(arguments);
  int status = g_application_run(G_APPLICATION(application_), static_cast<int>(arguments.size()), argv.data());
  std::exit(status);
}

int GtkBackend::run() {
  main_thread_ = std::this_thread::get_id();
  std::vector<std::string> arguments = arguments_;
  if (arguments.empty()) arguments.push_back(config_.product_name);
  std::vector<char*> argv = argument_vector(arguments);
  g_application_run(G_APPLICATION(application_), static_cast<int>(arguments.size()), argv.data());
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
  gchar** raw = g_application_command_line_get_arguments(command_line, nullptr);
  std::vector<std::string> arguments;
  for (gchar** argument = raw; argument != nullptr && *argument != nullptr; ++argument) arguments.emplace_back(*argument);
  g_strfreev(raw);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (backend->handlers_.on_second_instance) backend->handlers_.on_second_instance(arguments, cwd != nullptr ? cwd : "");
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
  if (handlers_.on_run_event) handlers_.on_run_event(RunEvent::ready);
}

void GtkBackend::end_after_failed_setup(const std::string& text) {
  std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
  ending_ = true;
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

bool GtkBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool GtkBackend::request_exit(int code) {
  return post([this, code] { end_loop(code); });
}

void GtkBackend::cleanup_now() {
  // GTK may be touched from its own thread only; from elsewhere the windows and the tray
  // icon go with the process, which is about to end.
  if (on_main_thread()) tear_down();
}

Result<std::string> GtkBackend::app_data_dir() const {
  // GLib's user data folder honours XDG_DATA_HOME.
  return os::join_path(g_get_user_data_dir(), config_.identifier);
}

std::optional<std::string> GtkBackend::resource_dir() const { return bundle_resource_dir(); }

Status GtkBackend::create_window(const WindowSpec& spec, App app) {
  WebKitWebContext* context = webkit_web_context_get_default();
  if (!asset_route_) asset_route_.emplace(context, config_.asset_scheme, &config_.asset_handler);
  if (!downloads_) downloads_.emplace(context, notifications_);
  WindowHooks hooks;
  hooks.notifications = notifications_;
  hooks.on_window_event = handlers_.on_window_event;
  hooks.on_destroyed = [this](const std::string& label) {
    // The window reports its end from inside its own destruction; its object is freed
    // once that has unwound.
    auto node = windows_.extract(label);
    if (node.empty()) return;
    std::shared_ptr<WebWindow> gone(std::move(node.mapped()));
    queue_on_main_loop([gone] {});
  };
  std::string asset_pages = config_.asset_scheme + "://localhost/";
  windows_[spec.label] = std::make_unique<WebWindow>(context, spec, asset_pages, std::move(app),
                                                     config_.default_window_icon, &config_.command_gate,
                                                     std::move(hooks));
  return ok();
}

WebWindow* GtkBackend::find_window(const std::string& label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

bool GtkBackend::has_window(const std::string& label) const { return find_window(label) != nullptr; }

void GtkBackend::show_window(const std::string& label) {
  if (WebWindow* window = find_window(label)) window->show();
}
void GtkBackend::hide_window(const std::string& label) {
  if (WebWindow* window = find_window(label)) window->hide();
}
void GtkBackend::unminimize_window(const std::string& label) {
  if (WebWindow* window = find_window(label)) window->unminimize();
}
void GtkBackend::focus_window(const std::string& label) {
  if (WebWindow* window = find_window(label)) window->focus();
}
void GtkBackend::navigate_window(const std::string& label, const std::string& url) {
  if (WebWindow* window = find_window(label)) window->navigate(url);
}
void GtkBackend::eval_in_window(const std::string& label, const std::string& script) {
  if (WebWindow* window = find_window(label)) window->eval(script);
}
void GtkBackend::eval_on_asset_page_loads(const std::string& label, const std::string& script) {
  if (WebWindow* window = find_window(label)) window->eval_on_asset_page_loads(script);
}

void GtkBackend::ask_to_leave(const std::string& label, const LeaveQuestion& question,
                              std::function<void(bool leave)> answer) {
  WebWindow* window = find_window(label);
  if (window == nullptr) return answer(true);
  window->ask_to_leave(question, std::move(answer));
}

Status GtkBackend::create_tray(TraySpec spec) {
  if (tray_ || pending_tray_) return failure("the tray icon already exists");
  // Made from the loop's first turn, right after the first page load has been sent (that
  // load's source was added first, at the same priority), and before the window is first
  // shown, which waits for the next turn. Made here, the icon and the loading of its library
  // took 5 to 7 ms ahead of the engine's first load. Nothing before it needs the icon, and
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
  return ok();
}

void GtkBackend::make_pending_tray() {
  std::string icon_folder = os::join_path(g_get_user_runtime_dir(), config_.identifier);
  TraySpec spec = std::move(*pending_tray_);
  pending_tray_.reset();
  Result<std::unique_ptr<TrayIcon>> made = TrayIcon::create(config_.identifier, icon_folder, std::move(spec));
  if (!made) return end_after_failed_setup(made.error().text());
  tray_ = std::move(*made);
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
