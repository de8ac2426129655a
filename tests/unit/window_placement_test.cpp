/*
 * Covers the life of a remembered window placement: saving it to a file and loading it, refusing
 * damaged text, and fitting it to the monitors present. The position is optional throughout, and a
 * placement without one still carries a size and the maximized flag.
 */
#include "webview/window_placement.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::webview {
namespace {

TEST(WindowPlacement, IsKeptAndReadBackWholeThroughAFileReplacedInOneStep) {
  testing::TempDir temp;
  const std::string file = temp / "window-state.json";
  // Both rounds use the same path, so the second save must replace an existing file. The checks
  // after the loop therefore see the 1280 by 850 placement.
  for (const WindowPlacement& placement :
       {WindowPlacement{900, 700, Point{210, -40}, true}, WindowPlacement{1280, 850, std::nullopt, false}}) {
    ASSERT_TRUE(save_window_placement(file, placement));
    EXPECT_EQ(load_window_placement(file), placement);
  }
  // Without a position, x and y are left out altogether rather than written as null.
  EXPECT_EQ(os::read_file(file).value(), "{\"width\":1280,\"height\":850,\"maximized\":false}\n");
  // The mask keeps the permission bits alone; only the owner may read and write.
  EXPECT_EQ(os::permissions_of(file).value() & 0777, 0600u);
  EXPECT_EQ(os::list_dir(temp.path()).value(), std::vector<std::string>{"window-state.json"})
      << "no temporary file left";
  EXPECT_FALSE(load_window_placement(temp / "missing.json"));
}

TEST(WindowPlacement, ADamagedFileIsNoPlacement) {
  // One bad field rejects the whole text; nothing is filled in or clamped. An x without a y is
  // refused, and so is 1e3, although it equals a whole number.
  const std::vector<std::string> damaged = {
      "",
      "{\"width\":900,",
      "[900,700]",
      "{\"width\":900,\"maximized\":false}",
      "{\"width\":\"900\",\"height\":700,\"maximized\":false}",
      "{\"width\":900.5,\"height\":700,\"maximized\":false}",
      "{\"width\":0,\"height\":700,\"maximized\":false}",
      "{\"width\":900,\"height\":100001,\"maximized\":false}",
      "{\"width\":900,\"height\":700,\"maximized\":1}",
      "{\"width\":900,\"height\":700,\"x\":10,\"maximized\":false}",
      "{\"width\":900,\"height\":700,\"x\":10,\"y\":1e3,\"maximized\":false}",
      "{\"width\":900,\"height\":700,\"x\":10,\"y\":-200000,\"maximized\":false}",
      "{\"width\":99999999999999999999,\"height\":700,\"maximized\":false}",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_window_placement(text));
  }
}

TEST(WindowPlacement, IsFittedToTheMonitorsThereAreNow) {
  // The monitors stand side by side: the second covers x from 1600 to 2880 and y from 0 to 800.
  const std::vector<Rect> two_monitors = {{0, 0, 1600, 1000}, {1600, 0, 1280, 800}};
  struct Case {
    std::string name;
    WindowPlacement kept;
    std::vector<Rect> areas;
    WindowPlacement fitted;
  };
  // A window is pushed back inside the monitor that holds most of it. At (2500, 500) with 900 by
  // 700 it moves to x = 2880 - 900 = 1980 and y = 800 - 700 = 100. At x = 3000 it touches no
  // monitor, so it keeps its size and loses its position.
  const std::vector<Case> cases = {
      {"inside the primary monitor",
       {900, 700, Point{210, 140}, false},
       two_monitors,
       {900, 700, Point{210, 140}, false}},
      {"mostly on the second monitor",
       {900, 700, Point{1500, 50}, true},
       two_monitors,
       {900, 700, Point{1600, 50}, true}},
      {"hanging off the bottom right",
       {900, 700, Point{2500, 500}, false},
       two_monitors,
       {900, 700, Point{1980, 100}, false}},
      {"on a monitor that is gone", {900, 700, Point{3000, 100}, false}, two_monitors, {900, 700, std::nullopt, false}},
      {"larger than its monitor",
       {2000, 1200, Point{1700, 0}, false},
       two_monitors,
       {1280, 800, Point{1600, 0}, false}},
      {"no place, larger than the primary",
       {3000, 1100, std::nullopt, false},
       two_monitors,
       {1600, 1000, std::nullopt, false}},
      {"no monitor known", {900, 700, Point{-5000, 0}, false}, {}, {900, 700, Point{-5000, 0}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_to_monitors(c.kept, c.areas), c.fitted);
  }
}

}  // namespace
}  // namespace orvane::webview
