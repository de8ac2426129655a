// A window whose web process ends without being asked to, in real WebKitGTK: the process is
// killed from outside, as a crash would end it, or the engine ends it without a word, and the
// window must show its page again.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>

#include "manifest/manifest.h"
#include "os/files.h"
#include "page_harness.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

// The engine starts its web processes as children of this one.
std::vector<pid_t> web_processes() { return testing::live_children_running(::getpid(), "WebKitWebProcess"); }

void kill_web_processes() {
  for (pid_t pid : web_processes()) ::kill(pid, SIGKILL);
}

// Waits until a web process runs that was not among `before`.
bool a_new_web_process_comes(const std::vector<pid_t>& before) {
  return testing::wait_until(
      [&] {
        std::vector<pid_t> now = web_processes();
        return !now.empty() && std::find(before.begin(), before.end(), now.front()) == before.end();
      },
      kBound);
}

size_t loads_of(PageHarness& harness, const std::string& page) {
  auto loads = harness.finished_loads();
  return static_cast<size_t>(std::count(loads.begin(), loads.end(), page));
}

// Opens window "main" on the launch screen, giving up on a page that shows nothing after
// `limit` (or whose load ended before it started and has not started again after `grace`),
// and runs `script` once the launch screen has loaded.
void from_the_launch_screen(std::chrono::milliseconds limit,
                            const std::function<void(PageHarness&, webview::App)>& script,
                            std::chrono::milliseconds grace = 1s) {
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), {},
                      {.stalled_load_limit = limit, .dropped_load_grace = grace});
  harness.run([&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
              [&](webview::App app) {
                ASSERT_TRUE(harness.wait_for_finished_load("orvane://localhost/", kBound));
                script(harness, app);
              });
}

// A page whose answer is held back once the window has been sent to it.
struct HeldPage {
  testing::TempDir folder;
  testing::FileServer server{folder.path()};
  std::string url = server.url("page.html");

  HeldPage() {
    EXPECT_TRUE(os::write_file(folder / "page.html", "<!doctype html><title>page</title>"));
    EXPECT_TRUE(os::write_file(folder / "before.html", "<!doctype html><title>before</title>"));
  }

  /// Sends the window to the page and waits for its request, the server's `request`th.
  void send_window_there(webview::App app, int request = 1) {
    server.hold(true);
    app.window("main")->navigate(url);
    ASSERT_TRUE(testing::wait_until([&] { return server.requests() == request; }, kBound));
  }
};

TEST(WebProcessEnds, ThePageTheWindowShowsOrWasSentToIsLoadedAgain) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html", "<!doctype html><title>page</title><p id=\"text\">here"));
  const std::string page = server.url("page.html");
  struct Case {
    std::string name;
    // Killed while the page's answer is held back: the window had been sent there, and
    // still showed the page before.
    bool while_on_its_way;
  };
  for (const Case& c : {Case{"after the page loaded", false}, Case{"while the page is on its way", true}}) {
    SCOPED_TRACE(c.name);
    PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
    harness.run(
        [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
        [&](webview::App app) {
          ASSERT_TRUE(harness.wait_for_finished_load("orvane://localhost/", kBound));
          server.hold(c.while_on_its_way);
          int asked = server.requests();
          app.window("main")->navigate(page);
          if (c.while_on_its_way) {
            ASSERT_TRUE(testing::wait_until([&] { return server.requests() > asked; }, kBound));
          } else {
            ASSERT_TRUE(harness.wait_for_finished_load(page, kBound));
          }
          ASSERT_FALSE(web_processes().empty());
          kill_web_processes();
          server.hold(false);
          EXPECT_TRUE(
              testing::wait_until([&] { return loads_of(harness, page) == (c.while_on_its_way ? 1u : 2u); }, kBound));
          // Scripts reach the page that is back.
          EXPECT_EQ(harness.poll_page(app, "document.getElementById('text').textContent", "here", kBound), "here");
        });
  }
}

// The engine now and then loses a web process without a word; a page held back by its
// server stands in for that, as from the window both look the same: a load that has started
// and shows nothing.
TEST(WebProcessEnds, ALoadThatShowsNothingForTooLongStartsAgainInANewProcess) {
  HeldPage held;
  from_the_launch_screen(1s, [&](PageHarness& harness, webview::App app) {
    std::vector<pid_t> before = web_processes();
    held.send_window_there(app);
    if (::testing::Test::HasFatalFailure()) return;
    // Past the limit the process goes, and a new one asks for the page again.
    EXPECT_TRUE(a_new_web_process_comes(before));
    held.server.hold(false);
    EXPECT_TRUE(harness.wait_for_finished_load(held.url, kBound));
    EXPECT_EQ(held.server.requests(), 2);
    EXPECT_EQ(loads_of(harness, held.url), 1u);
  });
}

// The engine now and then drops a load during a start: the load ends and its web process goes
// without a word. Here the engine is asked through its own interface to end the page's process
// while its answer is held back, which the window does not take for a crash either: the load
// ends unfinished, and no process is left. Neither case may wait out the stall limit. A load
// seen starting is known dropped at once, so it must not wait out the grace either.
TEST(WebProcessEnds, ALoadTheEngineDropsWithoutAWordStartsAgainLongBeforeTheStallLimit) {
  struct Case {
    std::string name;
    // Started in the process that showed a page of the same site, the load is seen starting
    // before its request goes out; sent from the launch screen, it moves to a process of its
    // own and is not.
    bool seen_starting;
    std::chrono::milliseconds grace;
  };
  for (const Case& c : {Case{"a load not yet seen starting", false, 1s}, Case{"a load seen starting", true, 10min}}) {
    SCOPED_TRACE(c.name);
    HeldPage held;
    from_the_launch_screen(
        10min,
        [&](PageHarness& harness, webview::App app) {
          if (c.seen_starting) {
            app.window("main")->navigate(held.server.url("before.html"));
            ASSERT_TRUE(harness.wait_for_finished_load(held.server.url("before.html"), kBound));
          }
          int asked = held.server.requests();
          held.send_window_there(app, asked + 1);
          if (::testing::Test::HasFatalFailure()) return;
          if (c.seen_starting) {
            ASSERT_TRUE(harness.wait_for_started_load(held.url, kBound));
          }
          std::vector<pid_t> before = web_processes();
          app.post([] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* window = windows; window != nullptr; window = window->next) {
              GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
              // The view sits in the overlay that carries the find bar.
              if (child != nullptr && GTK_IS_OVERLAY(child)) child = gtk_bin_get_child(GTK_BIN(child));
              if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
                webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(child));
              }
            }
            g_list_free(windows);
          });
          // The page is loaded again in a new process, which asks for it once the server
          // lets go of the request it holds.
          EXPECT_TRUE(a_new_web_process_comes(before));
          held.server.hold(false);
          EXPECT_TRUE(harness.wait_for_finished_load(held.url, kBound));
          EXPECT_EQ(loads_of(harness, held.url), 1u);
          EXPECT_EQ(held.server.requests(), asked + 2);
        },
        c.grace);
  }
}

// A page whose parts are still on their way has committed but not finished loading. The
// engine reports the end of that load only after the load replacing it was sent, and under
// the new address; the new load must stay watched all the same.
TEST(WebProcessEnds, ALoadThatReplacesAPageStillLoadingItsPartsIsStillWatched) {
  HeldPage part;
  part.server.hold(true);
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html",
                             "<!doctype html><title>page</title><img src=\"" + part.server.url("part.png") + "\">"));
  const std::string page = server.url("page.html");
  HeldPage next;
  from_the_launch_screen(1s, [&](PageHarness& harness, webview::App app) {
    app.window("main")->navigate(page);
    ASSERT_TRUE(testing::wait_until([&] { return part.server.requests() == 1; }, kBound));
    std::vector<pid_t> before = web_processes();
    next.send_window_there(app);
    if (::testing::Test::HasFatalFailure()) return;
    // Past the limit the process goes, and a new one asks for the page again.
    EXPECT_TRUE(a_new_web_process_comes(before));
    part.server.hold(false);
    next.server.hold(false);
    EXPECT_TRUE(harness.wait_for_finished_load(next.url, kBound));
    EXPECT_GE(next.server.requests(), 2);
  });
}

TEST(WebProcessEnds, APageThatKeepsEndingItsProcessIsNotLoadedForEver) {
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  const std::string launch_page = "orvane://localhost/index.html";
  harness.run([&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
              [&](webview::App) {
                ASSERT_TRUE(harness.wait_for_finished_load(launch_page, kBound));
                for (size_t loads = 2; loads <= 4; ++loads) {
                  kill_web_processes();
                  ASSERT_TRUE(testing::wait_until([&] { return loads_of(harness, launch_page) == loads; }, kBound));
                }
                kill_web_processes();
                // Given time to start a fourth reload, the engine starts no process for one.
                std::this_thread::sleep_for(2s);
                EXPECT_TRUE(web_processes().empty());
                EXPECT_EQ(loads_of(harness, launch_page), 4u);
              });
}

}  // namespace
}  // namespace orvane
