#include "webview/gtk/page_bridge.h"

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
                       const CommandGate* gate)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      view_(view),
      window_(window),
      label_(std::move(label)),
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
  Status outcome = static_cast<PageBridge*>(self)->answer(value);
  if (outcome) {
    JSCValue* nothing = jsc_value_new_undefined(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
  } else {
    webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
  }
  return TRUE;
}

Status PageBridge::answer(JSCValue* value) {
  if (!jsc_value_is_string(value)) return failure("a command name must be a string");
  char* raw = jsc_value_to_string(value);
  std::string command(raw);
  g_free(raw);
  // Script messages carry neither frame nor origin: the rights are those of the address the
  // view shows as the message arrives, and the bridge exists in the top frame only.
  const char* uri = webkit_web_view_get_uri(view_);
  if (!*gate_) return failure(refusal_text(command));
  ORVANE_TRY_STATUS((*gate_)(label_, uri != nullptr ? uri : "", command));
  return perform(command);
}

Status PageBridge::perform(const std::string& command) {
  if (command == "start_dragging") {
    if (!last_press_) return failure("no pointer press to start dragging from");
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), last_press_->root_x,
                               last_press_->root_y, last_press_->time);
    return ok();
  }
  if (command == "toggle_maximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    return ok();
  }
  return failure("Command " + command + " is not available on this platform");
}

}  // namespace orvane::webview::gtk
