#include "webview/gtk/web_window.h"

#include "webview/gtk/pixbuf.h"
#include "webview/gtk/title_bar.h"

namespace orvane::webview::gtk {

namespace {

GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, const WindowSpec& spec, const std::string& url, App app,
                     const std::optional<Image>& icon, const CommandGate* gate, WindowHooks hooks)
    : spec_(spec), app_(std::move(app)), hooks_(std::move(hooks)) {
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

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GdkRGBA background = to_gdk(spec_.background);
  webkit_web_view_set_background_color(view_, &background);
  gtk_widget_set_size_request(GTK_WIDGET(view_), spec_.min_width, spec_.min_height);
  bridge_ = std::make_unique<PageBridge>(content, view_, window_, spec_.label, app_.config().version, gate);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  webkit_web_view_load_uri(view_, url.c_str());
}

WebWindow::~WebWindow() {
  if (window_ == nullptr) return;
  bridge_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void WebWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void WebWindow::unminimize() { gtk_window_deiconify(window_); }
void WebWindow::focus() { gtk_window_present(window_); }
void WebWindow::navigate(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void WebWindow::eval(const std::string& script) {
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
  window->bridge_.reset();
  g_signal_handlers_disconnect_by_data(window->view_, window);
  g_signal_handlers_disconnect_by_data(window->window_, window);
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->hooks_.on_destroyed) window->hooks_.on_destroyed(window->spec_.label);
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  if (!window->spec_.on_page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  window->spec_.on_page_load(Window(window->app_, window->spec_.label),
                             event == WEBKIT_LOAD_STARTED ? PageLoadEvent::started : PageLoadEvent::finished,
                             uri != nullptr ? uri : "");
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // Requests for new windows keep the web view's own handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window->spec_.on_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (window->spec_.on_navigation(target != nullptr ? target : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace orvane::webview::gtk
