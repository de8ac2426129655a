#include "webview/gtk/web_window.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/json_writer.h"
#include "webview/gtk/context_menu.h"
#include "webview/gtk/pixbuf.h"
#include "webview/gtk/spelling.h"
#include "webview/gtk/title_bar.h"

namespace orvane::webview::gtk {

namespace {

// A page whose process ends more often than this is left as it is.
constexpr size_t kRecoveriesAllowed = 3;
constexpr gint64 kRecoveryWindowMicroseconds = 60 * G_USEC_PER_SEC;

void remove_source(guint& source) {
  if (source != 0) g_source_remove(std::exchange(source, 0));
}

GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, const WindowSpec& spec, WindowParts parts, WindowHooks hooks)
    : spec_(spec),
      parts_(std::move(parts)),
      hooks_(std::move(hooks)),
      watchdog_(parts_.options.stalled_load_limit, parts_.options.dropped_load_grace,
                [this](const char* what) { recover(what); }) {
  questions_ = g_cancellable_new();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (parts_.icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from_image(*parts_.icon)) {
      gtk_window_set_icon(window_, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  int title_bar_height = install_title_bar(window_, spec_.background);
  gtk_window_set_title(window_, spec_.title.c_str());
  // The sizes are the page area's; the header bar sits above it inside the window.
  gtk_window_set_default_size(window_, spec_.width, spec_.height + title_bar_height);
  // A size kept from an earlier run replaces the first start's, and so does a place.
  if (!spec_.state_file.empty()) geometry_ = std::make_unique<WindowGeometry>(window_, spec_.state_file);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GdkRGBA background = to_gdk(spec_.background);
  webkit_web_view_set_background_color(view_, &background);
  gtk_widget_set_size_request(GTK_WIDGET(view_), spec_.min_width, spec_.min_height);
  bridge_ = std::make_unique<BridgeTransport>(content, view_, window_, spec_.label, parts_.app_version, parts_.gate);
  g_object_unref(content);
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), parts_.developer_tools);
  trim_context_menus_of(view_, parts_.developer_tools);
  // The find bar floats over the page. The overlay also keeps the view unmapped while it is
  // not child-visible (below), which the window itself would not: it maps its child
  // regardless, and the toolkit reports that as a critical warning.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  find_bar_ = std::make_unique<FindBar>(view_);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), find_bar_->widget());
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  zoom_ = std::make_unique<ZoomKeeper>(view_, spec_.page_zoom_file, parts_.asset_pages);
  keys_ = std::make_unique<WindowKeys>(window_, view_, *find_bar_, *zoom_, [this](WindowEvent::Kind kind) {
    WindowEvent event{kind};
    if (hooks_.on_event) hooks_.on_event(event);
  });
  leave_asker_ = std::make_unique<LeaveQuestionAsker>(window_, view_, [this] { focus(); });
  if (parts_.notifications) {
    notifications_ =
        std::make_unique<PageNotifications>(view_, spec_.may_notify, parts_.notifications, [this] { focus(); });
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(on_loading_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  gtk_widget_show_all(gtk_window_get_titlebar(window_));
  gtk_widget_show(overlay);
  gtk_widget_show(GTK_WIDGET(view_));
  // Until its first page commits, the view has nothing to show but the window's own
  // colour, which is the page's. Drawn before it has a frame, it would make the toolkit's
  // thread wait for the web process (up to half a second at a time, while that process is
  // still busy starting), and a hand-off to the local host made meanwhile would wait too.
  // So it is left unmapped rather than hidden: the overlay, which maps only children that
  // are child-visible, still gives it its size, and the engine lays the first page out for
  // the window from the start instead of after the commit.
  gtk_widget_set_child_visible(GTK_WIDGET(view_), FALSE);
  // Asked for from the running loop: asked for before it runs, the engine's first web
  // process now and then comes up about half a second later. A navigation made meanwhile
  // takes the first load's place.
  current_target_ = parts_.asset_pages + spec_.page;
  first_load_ = g_idle_add_once(
      [](gpointer self) {
        auto* window = static_cast<WebWindow*>(self);
        window->first_load_ = 0;
        window->navigate(window->current_target_);
      },
      this);
}

void WebWindow::show_after_first_load() {
  // The first load starts the engine's web process, and everything the page waits for
  // follows from there; mapping the window and its header bar takes the toolkit's thread
  // a while. Shown after the load is sent, the window appears a little later (the engine's
  // first load holds the thread) while the page paints sooner: the web process starts meanwhile,
  // and nothing of it is drawn before it has a frame. An idle source added from here runs
  // after whatever work the loop received while the load's call held it.
  if (first_show_done_ || first_show_ != 0) return;
  first_show_ = g_idle_add_once(
      [](gpointer self) {
        auto* window = static_cast<WebWindow*>(self);
        window->first_show_ = 0;
        window->show_first_time();
      },
      this);
}

void WebWindow::show_first_time() {
  remove_source(first_show_);
  if (std::exchange(first_show_done_, true)) return;
  gtk_window_present(window_);
}

WebWindow::~WebWindow() {
  // A window the toolkit destroyed first has let go of its widgets already.
  if (window_ != nullptr) {
    let_go_of_widgets();
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_object_unref(questions_);
}

void WebWindow::let_go_of_widgets() {
  // The window goes when the application ends: what it looked like last is kept.
  if (geometry_) geometry_->save();
  geometry_.reset();
  leave_asker_.reset();
  bridge_.reset();
  keys_.reset();
  zoom_.reset();
  find_bar_.reset();
  notifications_.reset();
  remove_source(first_load_);
  remove_source(first_show_);
  watchdog_.stop();
  g_cancellable_cancel(questions_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void WebWindow::show() {
  show_first_time();
  gtk_widget_show(GTK_WIDGET(window_));
}
void WebWindow::hide() {
  // Hidden before it was first shown, it stays hidden until asked for.
  remove_source(first_show_);
  first_show_done_ = true;
  if (geometry_) geometry_->save();
  gtk_widget_hide(GTK_WIDGET(window_));
}
void WebWindow::unminimize() { gtk_window_deiconify(window_); }
void WebWindow::focus() {
  show_first_time();
  gtk_window_present(window_);
}
void WebWindow::navigate(const std::string& url) {
  remove_source(first_load_);
  current_target_ = url;
  watchdog_.load_sent();
  replacing_load_ = webkit_web_view_is_loading(view_);
  webkit_web_view_load_uri(view_, url.c_str());
  show_after_first_load();
}

void WebWindow::eval(const std::string& script) {
  if (page_ready_) return run_script(script);
  waiting_scripts_.push_back(script);
}

void WebWindow::eval_on_asset_page_loads(const std::string& script) { asset_page_script_ = script; }

void WebWindow::ask_to_leave(const LeaveQuestion& question, std::function<void(bool leave)> answer) {
  if (!leave_asker_) return answer(true);
  leave_asker_->ask(question, std::move(answer));
}

void WebWindow::run_script(const std::string& script) {
  // Fire and forget: the result and any error are of no interest.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event{WindowEvent::Kind::close_requested};
  if (window->hooks_.on_event) window->hooks_.on_event(event);
  return event.prevent_close ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The widgets are going: forget them so the destructor, which the report below may run,
  // leaves them alone.
  window->let_go_of_widgets();
  window->window_ = nullptr;
  window->view_ = nullptr;
  // Copied first: either may end the window's life.
  std::function<void()> destroyed = window->parts_.on_destroyed;
  std::function<void()> closed = window->hooks_.on_closed;
  if (destroyed) destroyed();
  if (closed) closed();
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->watchdog_.load_failed();
  if (window->replacing_load_ && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    window->replacing_load_ = false;
    window->replaced_load_ending_ = true;
  }
  return FALSE;
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->replacing_load_ = false;
    window->watchdog_.load_started();
  }
  // A load that fails before it commits still finishes, so the view is never left unmapped
  // and no load is left watched.
  const bool shown_or_ended = event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED;
  if (shown_or_ended) gtk_widget_set_child_visible(GTK_WIDGET(view), TRUE);
  // Taken for the new load's, the replaced load's end would stop the watches on it, mark its
  // page ready for scripts and report it loaded before it has even started.
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(window->replaced_load_ending_, false)) return;
  if (shown_or_ended) window->watchdog_.stop();
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED && uri != nullptr) window->current_target_ = uri;
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  window->page_ready_ = event == WEBKIT_LOAD_FINISHED;
  if (event == WEBKIT_LOAD_FINISHED) {
    for (const std::string& script : std::exchange(window->waiting_scripts_, {})) window->run_script(script);
    // After the waiting scripts, which were sent before it was kept: the kept one is the latest word.
    bool asset_page = uri != nullptr && std::string_view(uri).starts_with(window->parts_.asset_pages);
    if (asset_page && !window->asset_page_script_.empty()) window->run_script(window->asset_page_script_);
    // The launch screen has nothing to spell, and the start is not held up for a dictionary.
    if (!asset_page) turn_on_spell_checking_soon(webkit_web_view_get_context(view));
  }
  if (!window->hooks_.on_page_load) return;
  window->hooks_.on_page_load(event == WEBKIT_LOAD_STARTED ? PageLoadEvent::started : PageLoadEvent::finished,
                              uri != nullptr ? uri : "");
}

void WebWindow::on_loading_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  static_cast<WebWindow*>(self)->watchdog_.loading_changed(webkit_web_view_is_loading(view));
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  // Ended on purpose by the program itself: nothing to mend.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  static_cast<WebWindow*>(self)->recover(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                                            : "crashed");
}

void WebWindow::recover(const char* what) {
  // Scripts sent from now on wait for the page to be back.
  page_ready_ = false;
  gint64 now = g_get_monotonic_time();
  std::erase_if(recoveries_, [now](gint64 at) { return now - at > kRecoveryWindowMicroseconds; });
  if (recoveries_.size() >= kRecoveriesAllowed) {
    watchdog_.stop();
    std::fprintf(stderr, "Orvane: the web process of window %s %s again; its page is not loaded again\n",
                 spec_.label.c_str(), what);
    return;
  }
  recoveries_.push_back(now);
  std::fprintf(stderr, "Orvane: the web process of window %s %s; loading its page again\n", spec_.label.c_str(), what);
  // A process that is still there, if lost to the page, goes; the load starts a new one.
  webkit_web_view_terminate_web_process(view_);
  // Mapped again by the commit, once the page is back.
  gtk_widget_set_child_visible(GTK_WIDGET(view_), FALSE);
  navigate(current_target_);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !window->spec_.on_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    window->open_here_or_outside(target);
    return TRUE;
  }
  std::string address = target != nullptr ? target : "";
  if (address != window->current_target_ && window->page_reaches_for_asset_page(address)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (window->parts_.options.may_load_in_frame) {
    if (window->parts_.options.may_load_in_frame(address)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // WebKit does not say which frame a navigation is for. What a person started (a click,
    // a key, a form) is the page's; an unprompted load of an address some inner frame points
    // at is that frame's; anything else is the page's own scripted navigation.
    bool prompted = webkit_navigation_action_is_user_gesture(action) ||
                    webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER;
    if (prompted) {
      window->spec_.on_navigation(address);
    } else {
      window->decide_unprompted_refusal(address);
    }
    return TRUE;
  }
  if (window->spec_.on_navigation(address)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

namespace {

struct InnerFrameQuestion {
  WebWindow* window;
  std::string target;
};

}  // namespace

void WebWindow::decide_unprompted_refusal(const std::string& target) {
  Result<std::string> quoted = json::quote(target);
  if (!quoted) return (void)spec_.on_navigation(target);
  // Asked in the bridge's world, where the page cannot change what the question sees; inner
  // frames of another origin are looked at no deeper, as their documents are closed to it.
  std::string question = "(() => { const target = " + *quoted +
                         ";"
                         " const points = (doc) => [...doc.querySelectorAll('iframe, frame')].some((frame) => {"
                         "   if (frame.src === target) return true;"
                         "   try { return frame.contentDocument !== null && points(frame.contentDocument); }"
                         "   catch { return false; } });"
                         " return points(document); })()";
  webkit_web_view_evaluate_javascript(view_, question.c_str(), static_cast<gssize>(question.size()), kBridgeWorld,
                                      nullptr, questions_, on_inner_frame_answer, new InnerFrameQuestion{this, target});
}

void WebWindow::on_inner_frame_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<InnerFrameQuestion> question(static_cast<InnerFrameQuestion*>(data));
  GError* error = nullptr;
  JSCValue* answer = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  bool inner_frame = answer != nullptr && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
  g_clear_error(&error);
  if (answer != nullptr) g_object_unref(answer);
  if (gone || inner_frame || !question->window->spec_.on_navigation) return;
  question->window->spec_.on_navigation(question->target);
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  // A scripted window opening: the same rules as a link that asks for a new window.
  static_cast<WebWindow*>(self)->open_here_or_outside(
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

bool WebWindow::page_reaches_for_asset_page(const std::string& target) const {
  // The scheme is compared as the engine writes it, in lower case.
  std::string_view asset_scheme = std::string_view(parts_.asset_pages).substr(0, parts_.asset_pages.find(':') + 1);
  if (!target.starts_with(asset_scheme)) return false;
  const char* shown = webkit_web_view_get_uri(view_);
  return shown == nullptr || !std::string_view(shown).starts_with(asset_scheme);
}

void WebWindow::open_here_or_outside(const char* target) {
  std::string address = target != nullptr ? target : "";
  // An opening with no address yet (window.open() alone) has nothing to show anywhere.
  if (address.empty() || address == "about:blank" || !spec_.on_navigation) return;
  if (page_reaches_for_asset_page(address)) return;
  if (spec_.on_navigation(address)) navigate(address);
}

}  // namespace orvane::webview::gtk
