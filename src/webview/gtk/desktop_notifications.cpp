/*
 * Sends notifications over D-Bus and leads the desktop's later signals back to the handlers of
 * those who sent them. A notification has two numbers: the notice that show returns at once, and
 * the id the service assigns, which on_shown receives later. The sent_ map joins them, with id 0
 * until the reply comes; withdrawals look up by notice, signals by id. An entry goes when it is
 * withdrawn, when the service reports it closed or when the Notify call fails. The calls are
 * asynchronous, so nothing here waits for the service.
 */
#include "webview/gtk/desktop_notifications.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "os/files.h"
#include "webview/gtk/pixbuf.h"

namespace orvane::webview::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The service's own choice of how long a notification stays.
constexpr gint32 kServerTimeout = -1;

// The user data of one Notify call, owned and freed by on_shown. Its pointer may outlive the
// object it names, so it is followed only once a cancelled reply has been ruled out.
struct AwaitedReply {
  DesktopNotifications* notifications;
  uint64_t notice;
};

}  // namespace

DesktopNotifications::DesktopNotifications(GDBusConnection* bus, std::string app_name, std::string identifier,
                                           std::optional<Image> icon, std::string icon_folder)
    : bus_(bus),
      app_name_(std::move(app_name)),
      identifier_(std::move(identifier)),
      icon_(std::move(icon)),
      icon_folder_(std::move(icon_folder)),
      replies_(g_cancellable_new()) {
  if (bus_ == nullptr) return;
  g_object_ref(bus_);
  // Only the service itself is heard: any other client of the bus could otherwise act for
  // the user.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kService, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  // Ends the pending Notify calls with a cancelled error, by which on_shown knows to leave this
  // object alone; those callbacks can run after the destructor has returned.
  g_cancellable_cancel(replies_);
  g_object_unref(replies_);
  if (bus_ != nullptr) {
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  if (!icon_file_.empty()) (void)os::remove_file(icon_file_);
}

// Decided on first use and then kept. An empty string is a kept answer too, meaning no icon, so a
// failed write is not tried again.
const std::string& DesktopNotifications::app_icon() {
  if (app_icon_) return *app_icon_;
  // Found in the icon theme once installed; from a build folder, the compiled-in icon.
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), identifier_.c_str())) {
    app_icon_ = identifier_;
  } else if (icon_) {
    // The process id in the name keeps two running instances from overwriting or deleting each
    // other's file.
    auto written =
        write_png(*icon_, icon_folder_, "notification-icon-" + std::to_string(::getpid()), "notification icon");
    if (written) icon_file_ = *written;
    app_icon_ = written.value_or("");
  } else {
    app_icon_ = "";
  }
  return *app_icon_;
}

uint64_t DesktopNotifications::show(const std::string& title, const std::string& body,
                                    const std::vector<Action>& actions, ActionHandler on_action) {
  uint64_t notice = next_notice_++;
  // Without a bus the number is still used up but no entry is made, so a later withdraw does
  // nothing.
  if (bus_ == nullptr) return notice;
  sent_[notice] = Sent{.id = 0, .on_action = std::move(on_action)};
  GVariantBuilder action_list;
  g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
  // The protocol wants one flat list with each key followed by its label, so two actions make four
  // strings.
  for (const Action& action : actions) {
    g_variant_builder_add(&action_list, "s", action.key.c_str());
    g_variant_builder_add(&action_list, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Lets the desktop find the application's entry, and its name and icon with it.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier_.c_str()));
  // The 0 is the id of a notification to replace, and asks for a new one. g_variant_new also
  // consumes both builders, so neither is cleared here.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, app_icon().c_str(), title.c_str(),
                                       body.c_str(), &action_list, &hints, kServerTimeout);
  g_dbus_connection_call(bus_, kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, replies_, on_shown, new AwaitedReply{this, notice});
  return notice;
}

void DesktopNotifications::on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<AwaitedReply> reply(static_cast<AwaitedReply*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer == nullptr) {
    // Cancelled: the notifications object has gone, and with it everything below.
    bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (!gone) {
      std::fprintf(stderr, "Orvane: the desktop did not show a notification: %s\n", error->message);
      reply->notifications->sent_.erase(reply->notice);
    }
    g_clear_error(&error);
    return;
  }
  uint32_t id = 0;
  g_variant_get(answer, "(u)", &id);
  g_variant_unref(answer);
  auto& sent = reply->notifications->sent_;
  auto found = sent.find(reply->notice);
  // Withdrawn before the desktop had even said which it was.
  if (found == sent.end()) return reply->notifications->close_on_desktop(id);
  // From here on, signals that carry this id find the entry.
  found->second.id = id;
}

void DesktopNotifications::withdraw(uint64_t notice) {
  auto found = sent_.find(notice);
  if (found == sent_.end()) return;
  uint32_t id = found->second.id;
  sent_.erase(found);
  // An id of 0 means the reply is still awaited, and erasing the entry is enough. If notice 3 is
  // withdrawn and its reply then brings id 17, on_shown finds no notice 3 and closes 17.
  if (id != 0) close_on_desktop(id);
}

void DesktopNotifications::close_on_desktop(uint32_t id) {
  // Passes no cancellable and no callback, so the destructor does not cancel a close already asked
  // for, and a failure goes unreported.
  g_dbus_connection_call(bus_, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                     GVariant* parameters, gpointer self) {
  auto* notifications = static_cast<DesktopNotifications*>(self);
  std::string_view name = signal;
  uint32_t id = 0;
  const gchar* key = "";
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    // The type is checked first because g_variant_get needs a matching format. The key is borrowed
    // from the parameters and lasts only as long as they do.
    g_variant_get(parameters, "(u&s)", &id, &key);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
  } else {
    return;
  }
  auto& sent = notifications->sent_;
  for (auto it = sent.begin(); it != sent.end(); ++it) {
    // Entries still awaiting their reply all hold 0, so a signal with id 0 must match none of
    // them.
    if (it->second.id != id || id == 0) continue;
    if (name == "NotificationClosed") {
      sent.erase(it);
      return;
    }
    // The handler may withdraw this very notification.
    ActionHandler handler = it->second.on_action;
    if (handler) handler(key);
    // Returns without using the iterator again, as the handler may have erased its entry.
    // Otherwise the entry stays, so a further action on the same notification is still heard.
    return;
  }
}

}  // namespace orvane::webview::gtk
