#include "webview/gtk/page_bridge.h"

#include <type_traits>

#include "webview/command_refusal.h"

namespace orvane::webview::gtk {

namespace {

constexpr const char* kChannel = "orvane";

// Exposed to the top frame only. The promise settles with the native side's reply: the
// reply handler rejects it with the refusal's text.
constexpr const char* kBridgeScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.orvane;
  const invoke = (command) => channel.postMessage(String(command));
  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke }), enumerable: false });
})();)JS";

}  // namespace

PageBridge::PageBridge(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, std::string label,
                       std::string app_version, const CommandGate* gate)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      view_(view),
      window_(window),
      label_(std::move(label)),
      app_version_(std::move(app_version)),
      gate_(gate) {
  g_signal_connect(manager_, "script-message-with-reply-received::orvane", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kChannel, nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
}

PageBridge::~PageBridge() {
  g_signal_handlers_disconnect_by_data(manager_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(manager_);
}

gboolean PageBridge::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<PageBridge*>(self)->last_press_ =
        Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  Result<Answer> outcome = static_cast<PageBridge*>(self)->answer(value);
  if (!outcome) {
    webkit_script_message_reply_return_error_message(reply, outcome.error().text().c_str());
    return TRUE;
  }
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* result = std::visit(
      [context](const auto& given) -> JSCValue* {
        using Given = std::decay_t<decltype(given)>;
        if constexpr (std::is_same_v<Given, std::string>) {
          return jsc_value_new_string(context, given.c_str());
        } else if constexpr (std::is_same_v<Given, bool>) {
          return jsc_value_new_boolean(context, given);
        } else {
          return jsc_value_new_undefined(context);
        }
      },
      *outcome);
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

Result<PageBridge::Answer> PageBridge::answer(JSCValue* value) {
  if (!jsc_value_is_string(value)) return failure("a command name must be a string");
  char* raw = jsc_value_to_string(value);
  std::string command(raw);
  g_free(raw);
  // Script messages carry neither frame nor origin: the rights are those of the address the
  // view shows as the message arrives, and the bridge exists in the top frame only.
  const char* uri = webkit_web_view_get_uri(view_);
  if (!*gate_) return failure(refusal_text(command));
  TRY((*gate_)(label_, uri != nullptr ? uri : "", command));
  return perform(command);
}

Result<PageBridge::Answer> PageBridge::perform(const std::string& command) {
  if (command == "start_dragging") {
    if (!last_press_) return failure("no pointer press to start dragging from");
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), last_press_->root_x,
                               last_press_->root_y, last_press_->time);
    return Answer{};
  }
  if (command == "toggle_maximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    return Answer{};
  }
  if (command == "is_maximized") return Answer{static_cast<bool>(gtk_window_is_maximized(window_))};
  if (command == "window_title") {
    const char* title = gtk_window_get_title(window_);
    return Answer{std::string(title != nullptr ? title : "")};
  }
  if (command == "app_version") return Answer{app_version_};
  return failure("Command " + command + " is not available on this platform");
}

}  // namespace orvane::webview::gtk
