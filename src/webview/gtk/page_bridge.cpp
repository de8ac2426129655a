#include "webview/gtk/page_bridge.h"

#include <optional>

#include "webview/command_refusal.h"

namespace orvane::webview::gtk {

namespace {

// The handler registered in the bridge's world exists for scripts of that world alone.
constexpr const char* kWorld = kBridgeWorld;
constexpr const char* kTopFrameChannel = "bridge";
// The default world's channel, which every frame sees: whatever arrives there is refused.
constexpr const char* kPageChannel = "orvane";

// In the bridge's world of the top frame only. It carries each call of the page's
// `window.orvane.invoke` to the native side with the address the frame has at that moment,
// and carries the answer back. Texts alone cross between the worlds, as JSON.
constexpr const char* kTopFrameScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.bridge;
  const answer = (id, outcome) => document.dispatchEvent(
      new CustomEvent("orvane:answer", { detail: JSON.stringify(Object.assign({ id }, outcome)) }));
  document.addEventListener("orvane:call", (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try { call = JSON.parse(event.detail); } catch { return; }
    if (call === null || typeof call !== "object" || typeof call.command !== "string") return;
    channel.postMessage({ command: call.command, page: location.href }).then(
        (outcome) => answer(call.id, outcome),
        (error) => answer(call.id, { error: String(error && error.message) }));
  });
})();)JS";

// In the default world of every frame, before the page's own scripts. The top frame's calls
// go to the bridge's world; a frame inside the page has no rights of its own and is refused
// as the native side would refuse it.
constexpr const char* kPageScript = R"JS((() => {
  let invoke;
  if (window.top !== window) {
    invoke = (command) => Promise.reject(new Error("Command " + String(command) + " not allowed by ACL"));
  } else {
    const waiting = new Map();
    let last = 0;
    document.addEventListener("orvane:answer", (event) => {
      let outcome;
      try { outcome = JSON.parse(event.detail); } catch { return; }
      const call = waiting.get(outcome.id);
      if (!call) return;
      waiting.delete(outcome.id);
      if ("error" in outcome) call.reject(new Error(outcome.error)); else call.resolve(outcome.value);
    });
    invoke = (command) => new Promise((resolve, reject) => {
      const id = ++last;
      waiting.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("orvane:call", { detail: JSON.stringify({ id, command: String(command) }) }));
    });
  }
  Object.defineProperty(window, "orvane", { value: Object.freeze({ invoke }), enumerable: false });
})();)JS";

void add_script(WebKitUserContentManager* manager, const char* source, WebKitUserContentInjectedFrames frames,
                const char* world) {
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// A text of the page, whole: a name such as "toggle_maximize\0x" keeps every byte.
std::optional<std::string> exact_text(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

std::optional<std::string> text_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  JSCValue* property = jsc_value_object_get_property(object, name);
  auto text = exact_text(property);
  g_object_unref(property);
  return text;
}

JSCValue* text_value(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

PageBridge::PageBridge(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, std::string label,
                       std::string app_version, const CommandGate* gate)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      view_(view),
      window_(window),
      label_(std::move(label)),
      app_version_(std::move(app_version)),
      gate_(gate) {
  // The signal names the handler but not its world, so the two channels have names of their own.
  g_signal_connect(manager_, (std::string("script-message-with-reply-received::") + kPageChannel).c_str(),
                   G_CALLBACK(on_page_message), this);
  g_signal_connect(manager_, (std::string("script-message-with-reply-received::") + kTopFrameChannel).c_str(),
                   G_CALLBACK(on_top_frame_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kPageChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kTopFrameChannel, kWorld);
  add_script(manager_, kTopFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kWorld);
  add_script(manager_, kPageScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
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

gboolean PageBridge::on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer) {
  // Any frame can write here, so nothing that arrives here has rights.
  auto command = exact_text(value);
  std::string refusal = command ? refusal_text(*command) : std::string("a command name must be a string");
  webkit_script_message_reply_return_error_message(reply, refusal.c_str());
  return TRUE;
}

gboolean PageBridge::on_top_frame_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                          gpointer self) {
  // The answer is an object for the bridge's script, { value } or { error }, built from
  // whole texts, so that a refusal names the command with every byte the page gave.
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* outcome = jsc_value_new_object(context, nullptr, nullptr);
  Result<Answer> answered = static_cast<PageBridge*>(self)->answer(value);
  JSCValue* field = nullptr;
  if (!answered) {
    field = text_value(context, answered.error().text());
    jsc_value_object_set_property(outcome, "error", field);
  } else if (const auto* text = std::get_if<std::string>(&*answered)) {
    field = text_value(context, *text);
  } else if (const auto* truth = std::get_if<bool>(&*answered)) {
    field = jsc_value_new_boolean(context, *truth);
  }
  if (answered && field != nullptr) jsc_value_object_set_property(outcome, "value", field);
  if (field != nullptr) g_object_unref(field);
  webkit_script_message_reply_return_value(reply, outcome);
  g_object_unref(outcome);
  return TRUE;
}

Result<PageBridge::Answer> PageBridge::answer(JSCValue* message) {
  auto command = text_property(message, "command");
  if (!command) return failure("a command name must be a string");
  // The address the top frame had when it sent the call, not the one the view shows when
  // the call arrives: a navigation in between never lends the call the next page's rights.
  auto page = text_property(message, "page");
  if (!page || !*gate_) return failure(refusal_text(*command));
  TRY((*gate_)(label_, *page, *command));
  return perform(*command);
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
