#pragma once
// The page-to-native bridge of one web view: `window.orvane.invoke(command)`, answered by a
// promise. Only the top frame reaches the native side, through a script world of its own that
// no page can run code in; the message carries the address the top frame had when it was
// sent, and the command gate judges the call by that address.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <variant>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// The script world of the bridge and of the shell's own questions to the page. Pages run in
/// the default world and cannot reach this one.
inline constexpr const char* kBridgeWorld = "orvane-bridge";

class PageBridge {
 public:
  /// Installs the bridge into `manager`, which must belong to `view` alone. `gate` must
  /// outlive the bridge.
  PageBridge(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, std::string label,
             std::string app_version, const CommandGate* gate);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge();

 private:
  // The last button press on the view: a window move must start from a real press, since
  // some window managers refuse a drag stamped with time zero.
  struct Press {
    guint button;
    gint root_x, root_y;
    guint32 time;
  };

  static gboolean on_top_frame_message(WebKitUserContentManager* manager, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_page_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  /// What a command gives back to the page: nothing, a text or a truth value.
  using Answer = std::variant<std::monostate, std::string, bool>;
  Result<Answer> answer(JSCValue* message);
  Result<Answer> perform(const std::string& command);

  WebKitUserContentManager* manager_;
  WebKitWebView* view_;
  GtkWindow* window_;
  std::string label_;
  std::string app_version_;
  const CommandGate* gate_;
  std::optional<Press> last_press_;
};

}  // namespace orvane::webview::gtk
