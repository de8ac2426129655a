// The keys of the window, pressed on the real keyboard path (the X server's test extension)
// into real WebKitGTK, each proved by what it does: the field's text, the page's width in
// its own pixels, the find bar and the page's selection, the loads, the window on screen and
// the end of the loop. The close and quit requests go to the program's own handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "manifest/manifest.h"
#include "os/files.h"
#include "page_harness.h"
#include "shell/lifecycle.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "webview/page_zoom.h"
#include "window_input.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;
// How long a key that must do nothing is given to do something anyway.
constexpr auto kNothingHappens = 1500ms;

constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><style>body{margin:0;font:20px sans-serif}"
    "#field{position:fixed;left:20px;top:60px;width:400px;height:120px;font-size:30px}"
    "#words{position:fixed;left:20px;top:260px}</style>"
    "<input id=field><div id=words><p id=a>alpha</p><p id=b>alpha</p><p id=c>alpha</p></div>";

std::string field_value() { return "document.getElementById('field').value"; }
std::string selected_match() {
  return "(getSelection().rangeCount ? getSelection().anchorNode.parentElement.id || 'none' : 'none')";
}

class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(os::write_file(folder_ / "page.html", kPage)); }

  // Window "main" on the launch screen, its zoom kept in the folder, its close and quit
  // requests seen and handed to the program's handler. Called before the harness runs.
  webview::WindowSpec window(PageHarness& harness) {
    webview::WindowSpec spec = harness.launch_screen_window();
    spec.page_zoom_file = zoom_file();
    harness.on_window_event([this](const webview::Window& window, webview::WindowEvent& event) {
      if (event.kind == webview::WindowEvent::Kind::quit_requested) quit_requests_++;
      if (event.kind == webview::WindowEvent::Kind::close_requested) close_requests_++;
      shell::handle_window_event(window, event);
    });
    return spec;
  }
  std::string zoom_file() const { return folder_ / "page-zoom"; }
  // The page's zoom read from the page itself: its width in its own pixels.
  std::string zoom_percent() const { return "String(Math.round(800 / innerWidth * 100))"; }
  size_t finished(PageHarness& harness, const std::string& url) {
    auto loads = harness.finished_loads();
    return static_cast<size_t>(std::count(loads.begin(), loads.end(), url));
  }

  testing::TempDir folder_;
  testing::FileServer server_{folder_.path()};
  std::atomic<int> quit_requests_ = 0;
  std::atomic<int> close_requests_ = 0;
};

TEST_F(WindowKeys, EachKeyDoesWhatItMust) {
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  const std::string page = server_.url("page.html");
  bool loop_ended_by_quit = false;
  int code = harness.run(
      [&, spec = window(harness)](webview::App app) { return app.create_window(spec); },
      [&](webview::App app) {
        ASSERT_TRUE(harness.open_page(app, page, kBound));

        // Ctrl+Z and Ctrl+Shift+Z: undo and redo what was typed in a field.
        ASSERT_TRUE(harness.click_into(app, 100, 120, "field", kBound));
        ASSERT_TRUE(testing::type_text("hello"));
        ASSERT_EQ(harness.poll_page(app, field_value(), "hello", kBound), "hello");
        {
          SCOPED_TRACE("ctrl+z");
          ASSERT_TRUE(testing::press({"ctrl+z"}));
          EXPECT_EQ(harness.poll_page(app, field_value(), "", kBound), "");
        }
        {
          SCOPED_TRACE("ctrl+shift+z");
          ASSERT_TRUE(testing::press({"ctrl+shift+z"}));
          EXPECT_EQ(harness.poll_page(app, field_value(), "hello", kBound), "hello");
        }

        // The zoom keys and the wheel: the page's zoom, and the file that keeps it.
        struct ZoomCase {
          const char* name;
          std::vector<std::string> chords;
          bool wheel_up;
          const char* percent;
        };
        const ZoomCase zooms[] = {
            {"ctrl+plus", {"ctrl+plus"}, false, "110"},
            {"ctrl+plus again", {"ctrl+plus"}, false, "125"},
            {"ctrl+minus", {"ctrl+minus"}, false, "110"},
            {"ctrl+0", {"ctrl+0"}, false, "100"},
            {"ctrl+minus below", {"ctrl+minus"}, false, "90"},
            {"ctrl+equal", {"ctrl+equal"}, false, "100"},
            {"ctrl+wheel up", {}, true, "110"},
        };
        for (const ZoomCase& c : zooms) {
          SCOPED_TRACE(c.name);
          if (c.wheel_up) {
            ASSERT_TRUE(testing::click(4, {"ctrl"}));
          } else {
            ASSERT_TRUE(testing::press(c.chords));
          }
          EXPECT_EQ(harness.poll_page(app, zoom_percent(), c.percent, kBound), c.percent);
          EXPECT_EQ(std::lround(webview::read_page_zoom(zoom_file()) * 100), std::stol(c.percent));
        }
        ASSERT_TRUE(testing::press({"ctrl+0"}));
        ASSERT_EQ(harness.poll_page(app, zoom_percent(), "100", kBound), "100");

        // Ctrl+F: the find bar opens, counts and goes from match to match; Escape closes it.
        {
          SCOPED_TRACE("ctrl+f");
          ASSERT_TRUE(testing::press({"ctrl+f"}));
          EXPECT_TRUE(testing::wait_until(
              [&] {
                auto bar = testing::find_bar_state(app);
                return bar && bar->open;
              },
              kBound));
          ASSERT_TRUE(testing::type_text("alpha"));
          EXPECT_TRUE(testing::wait_until(
              [&] {
                auto bar = testing::find_bar_state(app);
                return bar && bar->status == "3 matches";
              },
              kBound))
              << testing::find_bar_state(app).value_or(testing::FindBarState{}).status;
          EXPECT_EQ(harness.poll_page(app, selected_match(), "a", kBound), "a");
          ASSERT_TRUE(testing::press({"Return"}));
          EXPECT_EQ(harness.poll_page(app, selected_match(), "b", kBound), "b") << "Enter: the next match";
          ASSERT_TRUE(testing::press({"shift+Return"}));
          EXPECT_EQ(harness.poll_page(app, selected_match(), "a", kBound), "a") << "Shift+Enter: the previous one";
          ASSERT_TRUE(testing::press({"ctrl+g"}));
          EXPECT_EQ(harness.poll_page(app, selected_match(), "b", kBound), "b") << "Ctrl+G: the next one";
        }
        {
          SCOPED_TRACE("Escape");
          ASSERT_TRUE(testing::press({"Escape"}));
          EXPECT_TRUE(testing::wait_until(
              [&] {
                auto bar = testing::find_bar_state(app);
                return bar && !bar->open;
              },
              kBound));
        }

        // Ctrl+R and F5: the product's page loads again.
        for (const char* chord : {"ctrl+r", "F5"}) {
          SCOPED_TRACE(chord);
          size_t before = finished(harness, page);
          ASSERT_TRUE(testing::press({chord}));
          EXPECT_TRUE(testing::wait_until([&] { return finished(harness, page) == before + 1; }, kBound));
        }

        // Ctrl+W: the close button's request, which the program answers by hiding the window.
        {
          SCOPED_TRACE("ctrl+w");
          ASSERT_TRUE(testing::point_at_page(400, 500));
          ASSERT_TRUE(testing::press({"ctrl+w"}));
          EXPECT_TRUE(testing::wait_until([] { return PageHarness::visible_windows() == 0; }, kBound));
          EXPECT_EQ(close_requests_, 1);
          EXPECT_TRUE(app.window("main")) << "hidden, not gone";
        }

        // Ctrl+Q: the application's quit, which ends the loop.
        {
          SCOPED_TRACE("ctrl+q");
          ASSERT_TRUE(app.window("main"));
          app.window("main")->show();
          ASSERT_TRUE(testing::wait_until([] { return PageHarness::visible_windows() == 1; }, kBound));
          ASSERT_TRUE(testing::point_at_page(400, 500));
          ASSERT_TRUE(testing::press({"ctrl+q"}));
          loop_ended_by_quit = testing::wait_until([&] { return !app.post([] {}); }, kBound);
          EXPECT_EQ(quit_requests_, 1);
        }
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(loop_ended_by_quit);
}

TEST_F(WindowKeys, TheLaunchScreenIsNeitherZoomedNorReloadedAndTheZoomIsKeptAcrossStarts) {
  const std::string page = server_.url("page.html");
  ASSERT_TRUE(webview::write_page_zoom(zoom_file(), 1.25));
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  harness.run([&, spec = window(harness)](webview::App app) { return app.create_window(spec); },
              [&](webview::App app) {
                ASSERT_TRUE(harness.wait_for_finished_load("orvane://localhost/", kBound));
                ASSERT_TRUE(testing::wait_until([] { return !testing::our_window().empty(); }, kBound));
                EXPECT_EQ(harness.poll_page(app, zoom_percent(), "100", kBound), "100")
                    << "the launch screen at its own size";
                ASSERT_TRUE(testing::point_at_page(400, 300));
                ASSERT_TRUE(testing::press({"ctrl+plus", "ctrl+r", "F5"}));
                std::this_thread::sleep_for(kNothingHappens);
                EXPECT_EQ(harness.poll_page(app, zoom_percent(), "100", kBound), "100");
                EXPECT_EQ(harness.finished_loads().size(), 1u) << "not loaded again";
                EXPECT_DOUBLE_EQ(webview::read_page_zoom(zoom_file()), 1.25) << "the kept zoom untouched";

                app.window("main")->navigate(page);
                ASSERT_TRUE(harness.wait_for_finished_load(page, kBound));
                EXPECT_EQ(harness.poll_page(app, zoom_percent(), "125", kBound), "125")
                    << "the kept zoom on the product's page";
              });
}

}  // namespace
}  // namespace orvane
