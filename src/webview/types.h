#pragma once
// Plain data that crosses the webview layer. No toolkit type appears here, so a backend
// for another platform can stand behind the same interface.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orvane::webview {

class App;
class Window;

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

/// Raw 8-bit RGBA pixels, row by row; the pixels outlive the program (compiled in).
struct Image {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> rgba;
};

enum class PageLoadEvent { started, finished };

/// Settings of a window, fixed when it is created.
struct WindowSpec {
  std::string label;
  /// Address relative to the compiled-in assets, such as "index.html?warm".
  std::string page;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  Rgba background;
  /// Where the window's size, position and maximised state are kept from one run to the
  /// next: saved when the window is hidden and when it goes, applied when it is made.
  /// Empty: nothing is kept, and the window system places the window.
  std::string state_file;
  /// Consulted before each navigation of the page with the serialised target; false cancels
  /// it. Also decides a request for a new window: true loads the address in this window.
  std::function<bool(const std::string& url)> on_navigation;
  /// The allow rule alone, for navigations that may belong to an inner frame: false means the
  /// frame is simply not loaded. When it refuses a navigation that turns out to be the page's
  /// own, on_navigation decides it. Unset: on_navigation decides every navigation.
  std::function<bool(const std::string& url)> may_load_in_frame;
  /// Decides whether a page of `origin` ("http://localhost:8123") may show notifications
  /// on the desktop; unset, no page may.
  std::function<bool(const std::string& origin)> may_notify;
  /// Called on the main thread when a page starts and when it finishes loading.
  std::function<void(const Window&, PageLoadEvent, const std::string& url)> on_page_load;
  /// A page the window is sent to that shows nothing of itself for this long is taken for
  /// a lost web process: the process is ended and the page loaded again.
  std::chrono::milliseconds stalled_load_limit{10000};
  /// A page the window is sent to whose load ends before it has started, without a word of
  /// failure, and has not started again after this long, was dropped by the engine: loaded
  /// again. A load replaced by the next one ends for a moment before that one starts, and
  /// while the engine's first web process starts the moment can last a few hundred
  /// milliseconds.
  std::chrono::milliseconds dropped_load_grace{1000};
  /// Where the page's zoom is kept from one start to the next; empty: every start shows the
  /// page at its own size.
  std::string page_zoom_file;
};

struct WindowEvent {
  /// close_requested: the window's close button or its key. quit_requested: the window's
  /// quit key, which asks for what the application's own quit does.
  enum class Kind { close_requested, quit_requested, other };
  Kind kind = Kind::other;
  /// For close_requested: set to true to keep the window.
  bool prevent_close = false;
};

/// What the user is asked when the page in a window wants to stay (its "beforeunload")
/// while the application is about to leave it.
struct LeaveQuestion {
  /// The question itself, and the sentence under it.
  std::string text;
  std::string detail;
  std::string leave_label;
  std::string stay_label;
  /// How long the page has to answer; a page that has not answered by then is left.
  std::chrono::milliseconds page_limit{2000};
};

enum class RunEvent {
  ready,
  /// A request to end the event loop; it is never refused here.
  exit_requested,
  /// The last event before the loop ends.
  exit,
  /// The user asked for the running application again (no Dock on Linux; kept for the interface).
  reopen,
};

struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  Kind kind = Kind::click;
  Button button = Button::left;
  bool button_down = false;
};

/// One response of the asset protocol.
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

/// Serves one request of the asset protocol by its path (no query, no fragment).
using AssetHandler = std::function<Result<AssetResponse>(const std::string& path)>;

/// Decides whether a page may call a native command: the window's label, the page's address
/// at the moment the call arrives, and the command's name. A refusal carries the text the
/// page receives.
using CommandGate =
    std::function<Status(const std::string& window_label, const std::string& page_url, const std::string& command)>;

/// What the application is built with: identity, compiled-in assets and their policy.
struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  /// The custom scheme that serves the compiled-in assets under the host "localhost".
  std::string asset_scheme;
  AssetHandler asset_handler;
  CommandGate command_gate;
  std::optional<Image> default_window_icon;
  /// Hands a second launch over to the running instance.
  bool single_instance = true;
  /// The engine's inspector in the page's context menu: for developers' builds only.
  bool developer_tools = false;
};

}  // namespace orvane::webview
