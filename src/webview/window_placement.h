#pragma once
// A window's size, position and maximised state as kept between runs, and the rule that
// fits a kept state to the monitors there are now.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::webview {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

/// The window's size and position as it is when not maximised, and whether it is maximised.
struct WindowPlacement {
  int width = 0, height = 0;
  /// Absent where the window system does not let a window know or choose its place.
  std::optional<Point> position;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

/// {"width":W,"height":H,"x":X,"y":Y,"maximized":B}, "x" and "y" only with a position.
std::string write_window_placement(const WindowPlacement& state);

/// The state a file holds; nothing for a damaged one: not JSON, a member missing or of the
/// wrong kind, a size of less than one pixel or more than 100000, a position beyond ±100000.
std::optional<WindowPlacement> read_window_placement(std::string_view text);

/// The state as it can be shown on monitors whose work areas are `work_areas` (the first
/// one the primary): the position is kept when the window overlaps a work area, moved so
/// that the whole window lies in that area as far as its size allows, and dropped when the
/// window overlaps none, leaving the place to the window system. The size is cut to the
/// chosen work area (the primary one without a position). No work area: unchanged.
WindowPlacement fit_to_monitors(WindowPlacement state, const std::vector<Rect>& work_areas);

/// The state kept in `path`; nothing when the file is missing, unreadable or damaged.
std::optional<WindowPlacement> load_window_placement(const std::string& path);
/// Keeps `state` in `path`, replacing the file in one step.
Status save_window_placement(const std::string& path, const WindowPlacement& state);

}  // namespace orvane::webview
