/*
 * Lets the page in a web view raise desktop notifications, with one rule asked twice: when the
 * page requests permission and again for each notification it shows. A notification that passes
 * goes to the shared desktop service, and the number it returns is kept in `shown_` beside a
 * reference to the engine's object. A click comes back through the callback given to the service;
 * a close by the page comes through the "closed" signal and ends the entry. The destructor ends
 * whatever entries are left.
 */
#include "webview/gtk/page_notifications.h"

#include <utility>
#include <vector>

namespace orvane::webview::gtk {

PageNotifications::PageNotifications(WebKitWebView* view, std::function<bool(const std::string& origin)> may_notify,
                                     std::shared_ptr<DesktopNotifications> desktop, std::function<void()> bring_forward)
    : view_(view),
      may_notify_(std::move(may_notify)),
      desktop_(std::move(desktop)),
      bring_forward_(std::move(bring_forward)) {
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
}

PageNotifications::~PageNotifications() {
  g_signal_handlers_disconnect_by_data(view_, this);
  // The map is emptied before the loop, so a "closed" signal arriving meanwhile finds no entry in
  // `let_go_of` and cannot release the same reference twice.
  for (auto& [notification, notice] : std::exchange(shown_, {})) {
    desktop_->withdraw(notice);
    g_signal_handlers_disconnect_by_data(notification, this);
    g_object_unref(notification);
  }
}

// The rule sees only the origin, so the path of the address plays no part. No address, no rule or
// an origin without a text form all mean no.
bool PageNotifications::page_may_notify() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !may_notify_) return false;
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  gchar* text = webkit_security_origin_to_string(origin);
  bool allowed = text != nullptr && may_notify_(text);
  g_free(text);
  webkit_security_origin_unref(origin);
  return allowed;
}

gboolean PageNotifications::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  // Every other permission keeps the engine's answer, which is no.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  if (static_cast<PageNotifications*>(self)->page_may_notify()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean PageNotifications::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto* page = static_cast<PageNotifications*>(self);
  // Handled in every case, so the engine never shows one by itself, under its own name.
  if (!page->page_may_notify()) return TRUE;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // The map and the click callback use the notification after this handler returns, so a reference
  // is held until `let_go_of` or the destructor gives it up.
  g_object_ref(notification);
  uint64_t notice = page->desktop_->show(title != nullptr ? title : "", body != nullptr ? body : "", {},
                                         [page, notification](const std::string& key) {
                                           if (key != DesktopNotifications::kClicked) return;
                                           page->bring_forward_();
                                           webkit_notification_clicked(notification);
                                         });
  page->shown_[notification] = notice;
  g_signal_connect(notification, "closed", G_CALLBACK(on_closed_by_page), page);
  return TRUE;
}

void PageNotifications::on_closed_by_page(WebKitNotification* notification, gpointer self) {
  static_cast<PageNotifications*>(self)->let_go_of(notification);
}

void PageNotifications::let_go_of(WebKitNotification* notification) {
  auto found = shown_.find(notification);
  if (found == shown_.end()) return;
  // Withdrawn first, since erasing the entry invalidates `found`.
  desktop_->withdraw(found->second);
  shown_.erase(found);
  g_signal_handlers_disconnect_by_data(notification, this);
  g_object_unref(notification);
}

}  // namespace orvane::webview::gtk
