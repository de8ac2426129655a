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
// A load that ends after it has started reports its failure or its finish in the same turn
// of the loop as its end; one that has said neither after this long was dropped.
constexpr guint kStartedLoadDropGraceMilliseconds = 50;

void remove_source(guint& source) {
  if (source != 0) g_source_remove(std::exchange(source, 0));
}

GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, const WindowSpec& spec, std::string asset_pages, App app,
                     const std::optional<Image>& icon, const CommandGate* gate, WindowHooks hooks)
    : spec_(spec), app_(std::move(app)), hooks_(std::move(hooks)), asset_pages_(std::move(asset_pages)) {
  questions_ = g_cancellable_new();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from_image(*icon)) {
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
  bridge_ = std::make_unique<PageBridge>(content, view_, window_, spec_.label, app_.config().version, gate);
  g_object_unref(content);
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), app_.config().developer_tools);
  trim_context_menus_of(view_, app_.config().developer_tools);
  // The find bar floats over the page. The overlay also keeps the view unmapped while it is
  // not child-visible (below), which the window itself would not: it maps its child
  // regardless, and the toolkit reports that as a critical warning.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  find_bar_ = std::make_unique<FindBar>(view_);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), find_bar_->widget());
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  zoom_ = std::make_unique<ZoomKeeper>(view_, spec_.page_zoom_file, asset_pages_);
  keys_ = std::make_unique<WindowKeys>(window_, view_, *find_bar_, *zoom_, [this](WindowEvent::Kind kind) {
    WindowEvent event{kind};
    if (hooks_.on_window_event) hooks_.on_window_event(Window(app_, spec_.label), event);
  });
  leave_asker_ = std::make_unique<LeaveQuestionAsker>(window_, view_, [this] { focus(); });
  if (hooks_.notifications) {
    notifications_ = std::make_unique<PageNotifications>(view_, spec_.may_notify, hooks_.notifications,
                                                         [this] { focus(); });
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
  // the window from the start instead of after the commit (about 9 ms sooner painted in
  // 20 alternating cold starts).
  gtk_widget_set_child_visible(GTK_WIDGET(view_), FALSE);
  // Asked for from the running loop: asked for before it runs, the engine's first web
  // process now and then comes up about half a second later. A navigation made meanwhile
  // takes the first load's place.
  current_target_ = asset_pages_ + spec_.page;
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
  // 10 to 20 ms. Shown after the load is sent, the window appears about 50 ms later (the
  // engine's first load holds the thread that long) while the page paints 5 ms sooner
  // cold and 9 ms warm, in 30 alternating starts: the web process starts meanwhile,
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
  stop_watching_load();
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
  stop_watching_load();
  current_target_ = url;
  // Now and then the engine loses a page's web process without a word: the load has
  // started, nothing follows, and no process is left to show anything. Only local pages
  // are loaded here, so a load that shows nothing for this long has no other cause.
  stall_watch_ = g_timeout_add_once(
      static_cast<guint>(spec_.stalled_load_limit.count()),
      [](gpointer self) {
        auto* window = static_cast<WebWindow*>(self);
        window->stall_watch_ = 0;
        window->recover("did not show its page in time");
      },
      this);
  replacing_load_ = webkit_web_view_is_loading(view_);
  watched_load_started_ = false;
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
  if (window->hooks_.on_window_event) window->hooks_.on_window_event(Window(window->app_, window->spec_.label), event);
  return event.prevent_close ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The widgets are going: forget them so the destructor, which the report below may run,
  // leaves them alone.
  window->let_go_of_widgets();
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->hooks_.on_destroyed) window->hooks_.on_destroyed(window->spec_.label);
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // A word from the engine: the load that ended was not dropped. If it was the one being
  // replaced, the replacing one has yet to start and gets the whole grace to do so.
  if (std::exchange(window->watched_load_started_, false) && window->dropped_load_watch_ != 0) {
    remove_source(window->dropped_load_watch_);
    window->watch_for_dropped_load();
  }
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
    window->watched_load_started_ = true;
  }
  // A load that fails before it commits still finishes, so the view is never left unmapped
  // and no load is left watched.
  const bool shown_or_ended = event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED;
  if (shown_or_ended) gtk_widget_set_child_visible(GTK_WIDGET(view), TRUE);
  // Taken for the new load's, the replaced load's end would stop the watches on it, mark its
  // page ready for scripts and report it loaded before it has even started.
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(window->replaced_load_ending_, false)) return;
  if (shown_or_ended) window->stop_watching_load();
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED && uri != nullptr) window->current_target_ = uri;
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  window->page_ready_ = event == WEBKIT_LOAD_FINISHED;
  if (event == WEBKIT_LOAD_FINISHED) {
    for (const std::string& script : std::exchange(window->waiting_scripts_, {})) window->run_script(script);
    // After the waiting scripts, which were sent before it was kept: the kept one is the latest word.
    bool asset_page = uri != nullptr && std::string_view(uri).starts_with(window->asset_pages_);
    if (asset_page && !window->asset_page_script_.empty()) window->run_script(window->asset_page_script_);
    // The launch screen has nothing to spell, and the start is not held up for a dictionary.
    if (!asset_page) turn_on_spell_checking_soon(webkit_web_view_get_context(view));
  }
  if (!window->spec_.on_page_load) return;
  window->spec_.on_page_load(Window(window->app_, window->spec_.label),
                             event == WEBKIT_LOAD_STARTED ? PageLoadEvent::started : PageLoadEvent::finished,
                             uri != nullptr ? uri : "");
}

void WebWindow::stop_watching_load() {
  remove_source(stall_watch_);
  remove_source(dropped_load_watch_);
}

void WebWindow::on_loading_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (webkit_web_view_is_loading(view)) return remove_source(window->dropped_load_watch_);
  // A load the window sent that ends without showing its page or failing was dropped by the
  // engine. It does so now and then in a start whose first page is replaced while the
  // engine's first web process starts: the replacing load starts, its process goes, a second
  // one starts and goes too, and nothing is said. No process is left to show the page, and
  // only the stall limit would end the wait. A load seen starting is known to be dropped
  // within a few milliseconds of its end; one that had not started may still be about to.
  if (window->stall_watch_ == 0 || window->dropped_load_watch_ != 0) return;
  window->watch_for_dropped_load();
}

void WebWindow::watch_for_dropped_load() {
  dropped_load_watch_ = g_timeout_add_once(
      watched_load_started_ ? kStartedLoadDropGraceMilliseconds : static_cast<guint>(spec_.dropped_load_grace.count()),
      [](gpointer self) {
        auto* window = static_cast<WebWindow*>(self);
        window->dropped_load_watch_ = 0;
        window->recover("lost the page it was loading");
      },
      this);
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
    stop_watching_load();
    std::fprintf(stderr, "Orvane: the web process of window %s %s again; its page is not loaded again\n",
                 spec_.label.c_str(), what);
    return;
  }
  recoveries_.push_back(now);
  std::fprintf(stderr, "Orvane: the web process of window %s %s; loading its page again\n", spec_.label.c_str(),
               what);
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
  if (window->spec_.may_load_in_frame) {
    if (window->spec_.may_load_in_frame(address)) return FALSE;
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
                                      nullptr, questions_, on_inner_frame_answer,
                                      new InnerFrameQuestion{this, target});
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
  static_cast<WebWindow*>(self)->open_here_or_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

bool WebWindow::page_reaches_for_asset_page(const std::string& target) const {
  // The scheme is compared as the engine writes it, in lower case.
  std::string_view asset_scheme = std::string_view(asset_pages_).substr(0, asset_pages_.find(':') + 1);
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
