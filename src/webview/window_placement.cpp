/*
 * Turns a window's placement into one line of JSON and back, and adapts a placement that was read
 * to the monitors present now. Loading checks the text strictly and gives up the whole state on
 * one bad member. Fitting is a separate step that the caller takes with the current work areas.
 */
#include "webview/window_placement.h"

#include <algorithm>
#include <charconv>

#include "base/json_reader.h"
#include "os/files.h"

namespace orvane::webview {

namespace {

constexpr int kLargestSize = 100000;
// With both limits, position plus size of a state that was read stays within 200000, far inside
// int's range.
constexpr int kFarthestPosition = 100000;
// A state file is a few dozen bytes; anything far larger is not one.
constexpr size_t kStateFileBytes = 4096;

// The conversion must consume the number's whole text, so a value beyond int, or a spelling
// from_chars reads only in part, gives nothing instead of a shortened number.
std::optional<int> integer_member(const json::Value& document, std::string_view name) {
  const json::Value* member = document.member(name);
  if (member == nullptr || !member->is_number() || !member->as_number()->is_integer()) return std::nullopt;
  const std::string& digits = member->as_number()->text;
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A span of 800 from 700 against an area of 1000 from 0 gives 1000 - 700 = 300. Spans that do not
// meet give a negative difference, raised to 0 so that two negatives cannot multiply into a
// positive area.
int overlap(int start, int length, int area_start, int area_length) {
  return std::max(0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
}

// Needs a position. The product is taken in long long because 100000 by 100000 does not fit a
// 32-bit int.
long long overlap_area(const WindowPlacement& state, const Rect& area) {
  return static_cast<long long>(overlap(state.position->x, state.width, area.x, area.width)) *
         overlap(state.position->y, state.height, area.y, area.height);
}

// Moves `start` so that `length` from it lies inside the area, its beginning first when it
// cannot all fit.
int pull_inside(int start, int length, int area_start, int area_length) {
  // A window 800 wide at 1500 in an area 1920 wide from 0 moves to 1120. One 2000 wide would land
  // at -80, and the outer maximum puts it at 0.
  return std::max(area_start, std::min(start, area_start + area_length - length));
}

}  // namespace

std::string write_window_placement(const WindowPlacement& state) {
  std::string text = "{\"width\":" + std::to_string(state.width) + ",\"height\":" + std::to_string(state.height);
  if (state.position) {
    text += ",\"x\":" + std::to_string(state.position->x) + ",\"y\":" + std::to_string(state.position->y);
  }
  text += std::string(",\"maximized\":") + (state.maximized ? "true" : "false") + "}\n";
  return text;
}

std::optional<WindowPlacement> read_window_placement(std::string_view text) {
  Result<json::Value> document = json::parse_or_text(text);
  if (!document || !document->is_object()) return std::nullopt;
  std::optional<int> width = integer_member(*document, "width");
  std::optional<int> height = integer_member(*document, "height");
  const json::Value* maximized = document->member("maximized");
  if (!width || !height || maximized == nullptr || !maximized->is_bool()) return std::nullopt;
  if (*width < 1 || *height < 1 || *width > kLargestSize || *height > kLargestSize) return std::nullopt;
  WindowPlacement state{*width, *height, std::nullopt, *maximized->as_bool()};
  // Presence is tested apart from validity, so a malformed "x" rejects the state instead of
  // passing for a missing position.
  bool has_x = document->member("x") != nullptr;
  bool has_y = document->member("y") != nullptr;
  if (has_x != has_y) return std::nullopt;
  if (has_x) {
    std::optional<int> x = integer_member(*document, "x");
    std::optional<int> y = integer_member(*document, "y");
    if (!x || !y || std::abs(*x) > kFarthestPosition || std::abs(*y) > kFarthestPosition) return std::nullopt;
    state.position = Point{*x, *y};
  }
  return state;
}

WindowPlacement fit_to_monitors(WindowPlacement state, const std::vector<Rect>& work_areas) {
  if (work_areas.empty()) return state;
  const Rect* chosen = &work_areas.front();
  if (state.position) {
    // The list is not empty here, so the result can be dereferenced. On equal overlaps the earlier
    // area wins.
    auto most = std::max_element(work_areas.begin(), work_areas.end(), [&state](const Rect& a, const Rect& b) {
      return overlap_area(state, a) < overlap_area(state, b);
    });
    if (overlap_area(state, *most) > 0) {
      chosen = &*most;
    } else {
      state.position.reset();
    }
  }
  // The size is cut before the position is moved, because the move depends on the final size. The
  // inner maximum keeps clamp's upper bound from falling below its lower one when an area has no
  // width.
  state.width = std::clamp(state.width, 1, std::max(1, chosen->width));
  state.height = std::clamp(state.height, 1, std::max(1, chosen->height));
  if (state.position) {
    state.position->x = pull_inside(state.position->x, state.width, chosen->x, chosen->width);
    state.position->y = pull_inside(state.position->y, state.height, chosen->y, chosen->height);
  }
  return state;
}

std::optional<WindowPlacement> load_window_placement(const std::string& path) {
  Result<std::string> text = os::read_regular_file(path, kStateFileBytes);
  if (!text) return std::nullopt;
  return read_window_placement(*text);
}

Status save_window_placement(const std::string& path, const WindowPlacement& state) {
  // Mode 0600 lets only the file's owner read and write it.
  return os::replace_file(path, write_window_placement(state), 0600);
}

}  // namespace orvane::webview
