#pragma once
// A page's notifications: the permission asked for, granted to the pages the window's
// rule allows and refused to every other, and the notifications of an allowed page shown
// on the desktop, where a click brings the window forward.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "webview/gtk/desktop_notifications.h"

namespace orvane::webview::gtk {

class PageNotifications {
 public:
  /// `may_notify` decides by the page's origin (unset: no page may); `bring_forward` shows
  /// the window to the user.
  PageNotifications(WebKitWebView* view, std::function<bool(const std::string& origin)> may_notify,
                    std::shared_ptr<DesktopNotifications> desktop, std::function<void()> bring_forward);
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;
  /// Stops listening to the view and takes the page's notifications off the desktop, where a
  /// click could no longer reach the page.
  ~PageNotifications();

 private:
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_closed_by_page(WebKitNotification* notification, gpointer self);
  /// Whether the page the view shows now may notify.
  bool page_may_notify() const;
  void let_go_of(WebKitNotification* notification);

  WebKitWebView* view_;
  std::function<bool(const std::string&)> may_notify_;
  std::shared_ptr<DesktopNotifications> desktop_;
  std::function<void()> bring_forward_;
  // The page's notifications on the desktop, each held until it is closed.
  std::map<WebKitNotification*, uint64_t> shown_;
};

}  // namespace orvane::webview::gtk
