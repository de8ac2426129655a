#pragma once
// A person at this process's window: the pointer and the keyboard through the X server's
// test extension (xdotool), and what the toolkit's widgets show, read on the main thread.
#include <optional>
#include <string>
#include <vector>

#include "webview/app.h"

namespace orvane::testing {

/// This process's window on screen, or empty.
std::string our_window();
/// Moves the pointer to `x`,`y` of the page (below the title bar) in this process's window,
/// where the keys then go: the display gives them to the window under the pointer.
bool point_at_page(int x, int y);
/// Clicks `button` (1 left, 3 right, 4 and 5 the wheel) where the pointer is, with the keys
/// `held` down meanwhile ("ctrl").
bool click(int button, const std::vector<std::string>& held = {});
/// Presses each key chord in turn ("ctrl+z", "F5", "Escape").
bool press(const std::vector<std::string>& chords);
/// Types `text` as separate key presses.
bool type_text(const std::string& text);

/// The find bar of the window: whether it shows and what it says of the matches.
struct FindBarState {
  bool open = false;
  std::string status;
};
std::optional<FindBarState> find_bar_state(const webview::App& app);

/// The labels of the items of the context menu on screen; empty when none shows.
std::vector<std::string> context_menu_labels(const webview::App& app);
/// Chooses the item of the context menu on screen labelled `label`.
bool choose_context_menu_item(const webview::App& app, const std::string& label);

}  // namespace orvane::testing
