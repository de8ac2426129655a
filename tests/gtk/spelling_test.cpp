// Spelling in real WebKitGTK with the dictionary the package depends on: a misspelled word
// typed into a field is underlined on screen, and the page's context menu suggests the
// correction, which replaces the word when chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "manifest/manifest.h"
#include "os/files.h"
#include "page_harness.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "window_input.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

// The text field alone on a white page, in large letters, so that the only red on screen
// can be the underline of a misspelled word.
constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><style>body{margin:0;background:#fff}"
    "#field{position:fixed;left:20px;top:60px;width:700px;height:120px;font:40px sans-serif;"
    "border:1px solid #888;color:#000;background:#fff;outline:none;resize:none}</style>"
    "<textarea id=field spellcheck=true></textarea>";

// How many pixels of this process's window are clearly red.
long red_pixels(const testing::TempDir& folder, const std::string& name) {
  std::string shot = folder / (name + ".png");
  if (!testing::run_tool("import", {"-window", testing::our_window(), shot}).succeeded()) return -1;
  auto counted = testing::run_tool("convert", {shot, "-alpha", "off", "-fuzz", "30%", "-fill", "black", "+opaque",
                                               "red", "-format", "%[fx:int(mean.r*w*h+0.5)]", "info:"});
  return counted.succeeded() ? std::stol(counted.out) : -1;
}

TEST(Spelling, AMisspelledWordIsUnderlinedAndItsCorrectionOffered) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html", kPage));
  const std::string page = server.url("page.html");
  const std::string value = "document.getElementById('field').value";
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  harness.run(
      [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
      [&](webview::App app) {
        ASSERT_TRUE(harness.open_page(app, page, kBound));
        ASSERT_TRUE(harness.click_into(app, 300, 120, "field", kBound));

        // Words spelled right: no underline, however long the checker is given.
        ASSERT_TRUE(testing::type_text("spelling works "));
        ASSERT_EQ(harness.poll_page(app, value, "spelling works ", kBound), "spelling works ");
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(red_pixels(folder, "spelled-right"), 0);

        // One misspelled: underlined once the word is finished.
        ASSERT_TRUE(testing::type_text("speling "));
        ASSERT_EQ(harness.poll_page(app, value, "spelling works speling ", kBound), "spelling works speling ");
        long underline = 0;
        EXPECT_TRUE(testing::wait_until([&] { return (underline = red_pixels(folder, "misspelled")) > 20; }, kBound))
            << underline << " red pixels";
        PageHarness::save_screenshot("spelling-underline");

        // The context menu on the word offers the correction, and choosing it puts it in place.
        ASSERT_TRUE(testing::point_at_page(420, 90));
        ASSERT_TRUE(testing::click(3));
        std::vector<std::string> labels;
        EXPECT_TRUE(testing::wait_until([&] { return !(labels = testing::context_menu_labels(app)).empty(); }, kBound));
        EXPECT_NE(std::find(labels.begin(), labels.end(), "spelling"), labels.end())
            << ::testing::PrintToString(labels);
        ASSERT_TRUE(testing::choose_context_menu_item(app, "spelling"));
        EXPECT_EQ(harness.poll_page(app, value, "spelling works spelling ", kBound), "spelling works spelling ");
      });
}

}  // namespace
}  // namespace orvane
