#pragma once
// The page-to-native bridge of one web view: `window.orvane.invoke(command)` in the top
// frame, answered by a promise. Every call is put to the command gate first.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <variant>

#include "webview/types.h"

namespace orvane::webview::gtk {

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

  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  /// What a command gives back to the page: nothing, a text or a truth value.
  using Answer = std::variant<std::monostate, std::string, bool>;
  Result<Answer> answer(JSCValue* value);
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
