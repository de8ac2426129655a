// The zoom keys' steps, and the file that keeps the zoom across starts.
#include "webview/page_zoom.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "support/temp_dir.h"

namespace orvane::webview {
namespace {

TEST(PageZoom, StepsGoUpAndDownAndStopAtTheEnds) {
  struct Case {
    // The zoom before the key press, then the zoom expected after zooming in and after zooming
    // out.
    double from, in, out;
  };
  // A zoom between two steps moves to the nearest step on each side: 1.17 goes up to 1.25 and down
  // to 1.1. At the ends 3.0 and 0.3 stay put, and 5.0, above the top step, comes back to 3.0 in
  // both directions.
  const Case cases[] = {
      {1.0, 1.1, 0.9}, {1.1, 1.25, 1.0},  {0.9, 1.0, 0.8},  {3.0, 3.0, 2.5},
      {0.3, 0.5, 0.3}, {1.17, 1.25, 1.1}, {0.67, 0.8, 0.5}, {5.0, 3.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_DOUBLE_EQ(zoom_in_from(c.from), c.in);
    EXPECT_DOUBLE_EQ(zoom_out_from(c.from), c.out);
  }
}

TEST(PageZoom, KeptZoomIsReadBackAndADamagedFileGivesTheDefault) {
  testing::TempDir temp;
  std::string file = temp / "page-zoom";
  EXPECT_DOUBLE_EQ(read_page_zoom(file), kDefaultZoom) << "no file yet";
  ASSERT_TRUE(write_page_zoom(file, 1.25));
  EXPECT_DOUBLE_EQ(read_page_zoom(file), 1.25);
  EXPECT_FALSE(os::exists(file + ".tmp")) << "the temporary file was renamed into place";
  EXPECT_EQ(os::permissions_of(file).value_or(0) & 0777, 0600u);

  // The text must be a number as a whole, so 1.5x fails despite its good start. nan and inf are no
  // usable zoom, 1e400 overflows a double, and -1, 0 and 9 are plain numbers outside the accepted
  // range.
  const char* damaged[] = {"", "abc", "1.5x", "nan", "inf", "-1", "0", "9", "1e400", "\n\n"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(os::write_file(file, text));
    EXPECT_DOUBLE_EQ(read_page_zoom(file), kDefaultZoom);
  }
  ASSERT_TRUE(os::write_file(file, std::string(1000, '1')));
  EXPECT_DOUBLE_EQ(read_page_zoom(file), kDefaultZoom) << "an oversized file";
  // The file has to go first, since no folder can be made under a name that is taken.
  ASSERT_TRUE(os::remove_file(file));
  ASSERT_TRUE(os::create_dir(file));
  EXPECT_DOUBLE_EQ(read_page_zoom(file), kDefaultZoom) << "a folder in its place";
}

}  // namespace
}  // namespace orvane::webview
