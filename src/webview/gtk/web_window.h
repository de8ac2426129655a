#pragma once
// One application window: a GTK window holding a web view, with the navigation guard, the
// page-load reports, the close request and the page bridge wired to the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webview/backend.h"
#include "webview/gtk/bridge_transport.h"
#include "webview/gtk/desktop_notifications.h"
#include "webview/gtk/find_bar.h"
#include "webview/gtk/keys.h"
#include "webview/gtk/leave_question.h"
#include "webview/gtk/load_watchdog.h"
#include "webview/gtk/make_gtk_backend.h"
#include "webview/gtk/page_notifications.h"
#include "webview/gtk/window_geometry.h"
#include "webview/gtk/zoom_keeper.h"
#include "webview/types.h"

namespace orvane::webview::gtk {

/// What a window takes from the backend around it.
struct WindowParts {
  /// The address prefix of the compiled-in pages.
  std::string asset_pages;
  std::string app_version;
  bool developer_tools = false;
  std::optional<Image> icon;
  /// Must outlive the window.
  const CommandGate* gate = nullptr;
  GtkOptions options;
  /// Where the page's notifications go, for the pages the window's may_notify allows.
  std::shared_ptr<DesktopNotifications> notifications;
  /// Told when the window has gone, from inside its destruction, before `hooks.on_closed`.
  std::function<void()> on_destroyed;
};

class WebWindow {
 public:
  /// Creates the window, visible and focused, and starts loading its page.
  WebWindow(WebKitWebContext* context, const WindowSpec& spec, WindowParts parts, WindowHooks hooks);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  /// Destroys the window quietly: no close request and no destruction report.
  ~WebWindow();

  /// Whether the toolkit has destroyed the window.
  bool has_gone() const { return window_ == nullptr; }
  void show();
  void hide();
  void unminimize();
  void focus();
  void navigate(const std::string& url);
  /// Runs `script` once the page has finished loading.
  void eval(const std::string& script);
  void eval_on_asset_page_loads(const std::string& script);
  /// See WindowHandle::ask_to_leave.
  void ask_to_leave(const LeaveQuestion& question, std::function<void(bool leave)> answer);

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static void on_loading_changed(WebKitWebView* view, GParamSpec* property, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  /// Shows the window from the loop once the first load has been sent.
  void show_after_first_load();
  /// Shows the window unless it was shown or hidden before.
  void show_first_time();
  /// Loads the page again after its web process was lost, unless that has happened too
  /// often lately; `what` says how it was lost.
  void recover(const char* what);
  /// A refused navigation nobody prompted: an inner frame's load is dropped, and only the
  /// page's own goes to on_navigation, which hands it to the opener.
  void decide_unprompted_refusal(const std::string& target);
  static void on_inner_frame_answer(GObject* view, GAsyncResult* result, gpointer query);
  /// A request for a new window: an address that may stay is loaded here, any other has gone
  /// to the guard's opener. No window is ever made.
  void open_here_or_outside(const char* target);
  /// True for a navigation the page asks for to a compiled-in page while it shows none: the
  /// launch screen's pages are reached only from each other or when the program sends the
  /// window there, so a page of the local host never replaces itself with one.
  bool page_reaches_for_asset_page(const std::string& target) const;
  void run_script(const std::string& script);
  /// Stops everything still pending for the page and disconnects from the widgets, which
  /// are about to go.
  void let_go_of_widgets();

  WindowSpec spec_;
  WindowParts parts_;
  WindowHooks hooks_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<BridgeTransport> bridge_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<ZoomKeeper> zoom_;
  std::unique_ptr<WindowKeys> keys_;
  std::unique_ptr<WindowGeometry> geometry_;
  std::unique_ptr<LeaveQuestionAsker> leave_asker_;
  std::unique_ptr<PageNotifications> notifications_;
  // Ends the questions still out to the page when the window goes.
  GCancellable* questions_ = nullptr;
  // Scripts sent while a page loads would run in a document that is going or not yet
  // built; they wait here for the end of the load, in order.
  bool page_ready_ = false;
  std::vector<std::string> waiting_scripts_;
  std::string asset_page_script_;
  // What the view should be showing: the page last committed, or an address it was sent to
  // since. A web process that ends takes its page with it, and this is loaded again.
  std::string current_target_;
  // When the latest reloads after a crash were made, to give up on a page that crashes its
  // process every time rather than reload it forever.
  std::vector<gint64> recoveries_;
  LoadWatchdog watchdog_;
  // The first page's load, until the loop has run it.
  guint first_load_ = 0;
  // The window's first showing, which waits for the first load to be sent; done once it
  // was shown, or hidden, for whatever reason.
  guint first_show_ = 0;
  bool first_show_done_ = false;
  // A load the window sends while another is under way cancels that one, and the engine
  // reports the cancelled load's end after the new load was sent, under the new address.
  // From the sending until the new load starts, a cancellation is taken for the replaced
  // load's, and the end that follows it is passed over.
  bool replacing_load_ = false;
  bool replaced_load_ending_ = false;
};

}  // namespace orvane::webview::gtk
