/*
 * Carries messages between the scripts in the view and the PageBridge, and does the window's part
 * of the bridge's commands. A message from the isolated world hands its command and page texts to
 * the bridge, whose answer becomes the reply; a message from the page's own world is answered with
 * an error. The bridge holds this object as its BridgeWindow, through which it can drag, maximize
 * and query the window. Button presses on the view are recorded as they come, because a drag needs
 * the latest one.
 */
#include "webview/gtk/bridge_transport.h"

namespace orvane::webview::gtk {

namespace {

// A null world puts the script among the page's own scripts, while a named one keeps its variables
// out of their reach. Either way it runs at document start, before the page's scripts.
void add_script(WebKitUserContentManager* manager, const std::string& source, WebKitUserContentInjectedFrames frames,
                const char* world) {
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                   nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// A text of the page, whole: a name such as "toggle_maximize\0x" keeps every byte.
std::optional<std::string> exact_text(JSCValue* value) {
  // Only a real string passes: a number or an object is not converted, and gives nothing.
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The data pointer can be null when the text is empty, and a std::string must not be built from
  // null, even with size 0.
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// A missing property comes back as undefined, which exact_text turns into nothing, so absent and
// mistyped properties look the same to the caller.
std::optional<std::string> text_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  JSCValue* property = jsc_value_object_get_property(object, name);
  auto text = exact_text(property);
  g_object_unref(property);
  return text;
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window,
                                 std::string label, std::string app_version, const CommandGate* gate)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      view_(view),
      window_(window),
      bridge_(std::move(label), std::move(app_version), gate, *this) {
  // The signal names the handler but not its world, so the two channels have names of their own.
  g_signal_connect(manager_, (std::string("script-message-with-reply-received::") + kPageChannel).c_str(),
                   G_CALLBACK(on_page_message), this);
  g_signal_connect(manager_, (std::string("script-message-with-reply-received::") + kBridgeChannel).c_str(),
                   G_CALLBACK(on_top_frame_message), this);
  // Registered after the signals are connected, so that no message can arrive before its handler
  // is there.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kPageChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kBridgeChannel, kBridgeWorld);
  add_script(manager_, PageBridge::top_frame_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kBridgeWorld);
  add_script(manager_, PageBridge::page_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  // A widget is sent only the events in its mask; without this bit the press handler might never
  // run.
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
}

// The manager is kept alive by this object's own reference, but the view is not, so the view must
// still exist when this runs.
BridgeTransport::~BridgeTransport() {
  g_signal_handlers_disconnect_by_data(manager_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(manager_);
}

gboolean BridgeTransport::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A double click also sends a GDK_2BUTTON_PRESS event, which is skipped; the plain presses
  // around it are recorded.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<BridgeTransport*>(self)->last_press_ =
        Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time};
  }
  // FALSE lets the press go on to the web view, so the page still gets its clicks.
  return FALSE;
}

gboolean BridgeTransport::on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer) {
  webkit_script_message_reply_return_error_message(reply, PageBridge::refuse_page_message(exact_text(value)).c_str());
  return TRUE;
}

gboolean BridgeTransport::on_top_frame_message(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, gpointer self) {
  std::string answer = static_cast<BridgeTransport*>(self)->bridge_.answer(text_property(value, "command"),
                                                                           text_property(value, "page"));
  // A JavaScript value belongs to one context, so the answer is made in that of the message.
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

Status BridgeTransport::start_dragging() {
  // Fails until the view has had its first press; after that the latest press is used, in the root
  // coordinates GTK expects.
  if (!last_press_) return failure("no pointer press to start dragging from");
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), last_press_->root_x, last_press_->root_y,
                             last_press_->time);
  return ok();
}

void BridgeTransport::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

bool BridgeTransport::is_maximized() const { return gtk_window_is_maximized(window_); }

std::string BridgeTransport::title() const {
  // GTK gives null for a window without a title.
  const char* title = gtk_window_get_title(window_);
  return title != nullptr ? title : "";
}

}  // namespace orvane::webview::gtk
