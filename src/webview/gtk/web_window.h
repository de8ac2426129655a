#pragma once
// One application window: a GTK window holding a web view, with the navigation guard, the
// page-load reports, the close request and the page bridge wired to the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "webview/app.h"
#include "webview/gtk/page_bridge.h"
#include "webview/types.h"

namespace orvane::webview::gtk {

struct WindowHooks {
  /// Asked on a close request; the event's prevent_close keeps the window.
  std::function<void(const Window&, WindowEvent&)> on_window_event;
  /// Told when the window has gone, from inside its destruction.
  std::function<void(const std::string& label)> on_destroyed;
};

class WebWindow {
 public:
  /// Creates the window, visible and focused, and starts loading `url`.
  WebWindow(WebKitWebContext* context, const WindowSpec& spec, const std::string& url, App app,
            const std::optional<Image>& icon, const CommandGate* gate, WindowHooks hooks);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  /// Destroys the window quietly: no close request and no destruction report.
  ~WebWindow();

  void show();
  void hide();
  void unminimize();
  void focus();
  void navigate(const std::string& url);
  void eval(const std::string& script);

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WindowSpec spec_;
  App app_;
  WindowHooks hooks_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
};

}  // namespace orvane::webview::gtk
