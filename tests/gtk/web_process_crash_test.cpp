// A window whose web process ends without being asked to, in real WebKitGTK: the process is
// killed from outside, as a crash would end it, and the window must show its page again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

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

size_t loads_of(PageHarness& harness, const std::string& page) {
  auto loads = harness.finished_loads();
  return static_cast<size_t>(std::count(loads.begin(), loads.end(), page));
}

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
    harness.run([&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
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
                  EXPECT_TRUE(testing::wait_until([&] { return loads_of(harness, page) == (c.while_on_its_way ? 1u : 2u); },
                                                  kBound));
                  // Scripts reach the page that is back.
                  EXPECT_EQ(harness.poll_page(app, "document.getElementById('text').textContent", "here", kBound),
                            "here");
                });
  }
}

// The engine now and then loses a web process without a word; a page held back by its
// server stands in for that, as from the window both look the same: a load that has started
// and shows nothing.
TEST(WebProcessEnds, ALoadThatShowsNothingForTooLongStartsAgainInANewProcess) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html", "<!doctype html><title>page</title>"));
  const std::string page = server.url("page.html");
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  harness.run(
      [&](webview::App app) {
        webview::WindowSpec spec = harness.launch_screen_window();
        spec.stalled_load_limit = 1s;
        return app.create_window(spec);
      },
      [&](webview::App app) {
        ASSERT_TRUE(harness.wait_for_finished_load("orvane://localhost/", kBound));
        std::vector<pid_t> before = web_processes();
        server.hold(true);
        app.window("main")->navigate(page);
        ASSERT_TRUE(testing::wait_until([&] { return server.requests() == 1; }, kBound));
        // Past the limit the process goes, and a new one asks for the page again.
        EXPECT_TRUE(testing::wait_until(
            [&] {
              std::vector<pid_t> now = web_processes();
              return !now.empty() && std::find(before.begin(), before.end(), now.front()) == before.end();
            },
            kBound));
        server.hold(false);
        EXPECT_TRUE(harness.wait_for_finished_load(page, kBound));
        EXPECT_EQ(server.requests(), 2);
        EXPECT_EQ(loads_of(harness, page), 1u);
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
