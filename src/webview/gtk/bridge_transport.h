#pragma once
// The page bridge's transport in WebKitGTK: its scripts in the view's user content, its two
// channels, and the window's side of the commands.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "webview/page_bridge.h"

namespace orvane::webview::gtk {

class BridgeTransport final : private BridgeWindow {
 public:
  /// Installs the bridge into `manager`, which must belong to `view` alone. `gate` must
  /// outlive the transport.
  BridgeTransport(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window, std::string label,
                  std::string app_version, const CommandGate* gate);
  BridgeTransport(const BridgeTransport&) = delete;
  BridgeTransport& operator=(const BridgeTransport&) = delete;
  ~BridgeTransport() override;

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

  Status start_dragging() override;
  void toggle_maximize() override;
  bool is_maximized() const override;
  std::string title() const override;

  WebKitUserContentManager* manager_;
  WebKitWebView* view_;
  GtkWindow* window_;
  PageBridge bridge_;
  std::optional<Press> last_press_;
};

}  // namespace orvane::webview::gtk
