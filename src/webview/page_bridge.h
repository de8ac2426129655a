#pragma once
// The page-to-native bridge of one window, the same on every engine:
// `window.orvane.invoke(command)`, answered by a promise. Only the top frame reaches the
// native side, through a script world of its own that no page can run code in; its message
// carries the address the top frame had when it was sent, and the command gate judges the
// call by that address. The engine's part is transport alone (see PORTING.md).
#include <optional>
#include <string>

#include "webview/types.h"

namespace orvane::webview {

/// The script world of the bridge and of the shell's own questions to the page. Pages run in
/// their own world and cannot reach this one.
inline constexpr const char* kBridgeWorld = "orvane-bridge";
/// The message channel of the bridge's world, which the top frame's script posts to.
inline constexpr const char* kBridgeChannel = "bridge";
/// The message channel of the page's world, which every frame sees: whatever arrives there is
/// refused.
inline constexpr const char* kPageChannel = "orvane";

/// What the commands do to the window the page is in.
class BridgeWindow {
 public:
  virtual ~BridgeWindow() = default;
  /// Starts moving the window with the pointer, from the press the page is handling.
  virtual Status start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  virtual bool is_maximized() const = 0;
  virtual std::string title() const = 0;
};

class PageBridge {
 public:
  /// `gate` and `window` must outlive the bridge.
  PageBridge(std::string label, std::string app_version, const CommandGate* gate, BridgeWindow& window);

  /// Goes into the bridge's world of the top frame only, before the page's own scripts. It
  /// posts `{ command, page }` to the bridge's channel and takes the reply as JSON text.
  static const std::string& top_frame_script();
  /// Goes into the page's world of every frame, before the page's own scripts.
  static const std::string& page_script();

  /// Answers a message of the top frame's bridge world: the command's name and the address
  /// the frame had when it sent it, each a whole text when the message held one. Gives the
  /// reply for the script, a JSON object: {"value": …} (absent for nothing) or {"error": "…"}.
  std::string answer(const std::optional<std::string>& command, const std::optional<std::string>& page);
  /// The error for a message on the page's channel, which has no rights.
  static std::string refuse_page_message(const std::optional<std::string>& command);

 private:
  std::string label_;
  std::string app_version_;
  const CommandGate* gate_;
  BridgeWindow& window_;
};

}  // namespace orvane::webview
