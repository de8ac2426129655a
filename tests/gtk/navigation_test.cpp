// Where addresses go, in real WebKitGTK with the real guard and pages from a real loopback
// server: links and scripts that ask for a new window, and inner frames. The opener is a
// recording stand-in, since the real one would start a browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "manifest/manifest.h"
#include "os/files.h"
#include "page_harness.h"
#include "shell/navigation_guard.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

class RecordingOpener {
 public:
  shell::ExternalOpener opener() {
    return [this](const std::string& address) {
      std::lock_guard lock(mutex_);
      opened_.push_back(address);
      return os::ToolCall{"/bin/true", {}};
    };
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

// A real click in the middle of this process's window, as a person makes it: WebKit opens
// new windows only for a gesture.
bool click_middle_of_window() {
  auto found = testing::run_tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(::getpid())});
  std::string window = found.out.substr(0, found.out.find('\n'));
  if (window.empty()) return false;
  return testing::run_tool("xdotool", {"mousemove", "--window", window, "400", "400", "click", "1"}).succeeded();
}

// Window "main" on `page` with the program's guard, and the opener's starts afterwards.
struct Outcome {
  std::vector<std::string> opened;
  std::vector<std::string> loads;
  size_t windows = 0;
};

Outcome open_and_act(const std::string& page,
                     const std::function<void(webview::App, PageHarness&, RecordingOpener&)>& act) {
  RecordingOpener recorder;
  Outcome outcome;
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), {},
                      {.may_load_in_frame = shell::may_stay_in_window});
  harness.run(
      [&](webview::App app) {
        webview::WindowSpec spec{.label = "main", .page = "index.html", .title = "Orvane", .width = 800, .height = 600};
        spec.on_navigation = [&recorder](const std::string& target) {
          return shell::guard_navigation(target, recorder.opener());
        };
        spec.on_page_load = [&harness](const webview::Window&, webview::PageLoadEvent event, const std::string& url) {
          harness.note_load(event, url);
        };
        return app.create_window(spec);
      },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
        app.window("main")->navigate(page);
        if (!harness.wait_for_finished_load(page, kBound)) return;
        act(app, harness, recorder);
        // Every decision the act caused has been taken once the page answers after it.
        EXPECT_EQ(harness.poll_page(app, "'settled'", "settled", kBound), "settled");
        outcome.windows = PageHarness::visible_windows();
      });
  outcome.opened = recorder.opened();
  outcome.loads = harness.finished_loads();
  return outcome;
}

TEST(NewWindowRequests, StayInTheWindowOrGoToTheOpenerOnce) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  const std::string port = std::to_string(server.port());
  ASSERT_TRUE(os::write_file(folder / "landing.html", "<!doctype html><title>landing</title>"));
  const std::string fill = "<style>body{margin:0} a,button{display:block;width:100vw;height:100vh;border:0}</style>";
  struct Case {
    std::string name;
    std::string element;
    std::string opened;  // empty: nothing opened, the landing page loads in the window
    std::string lands;
  };
  const std::vector<Case> cases = {
      {"link.html", "<a target=\"_blank\" href=\"http://localhost:" + port + "/landing.html?link\">go</a>", "",
       "http://localhost:" + port + "/landing.html?link"},
      {"link-out.html", "<a target=\"_blank\" href=\"https://example.invalid/linked\">go</a>",
       "https://example.invalid/linked", ""},
      {"open.html", "<button onclick=\"window.open('http://127.0.0.1:" + port + "/landing.html?open')\">go</button>",
       "", "http://127.0.0.1:" + port + "/landing.html?open"},
      {"open-out.html", "<button onclick=\"window.open('https://example.invalid/opened')\">go</button>",
       "https://example.invalid/opened", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(os::write_file(folder / c.name, "<!doctype html>" + fill + c.element));
    Outcome outcome =
        open_and_act(server.url(c.name), [&](webview::App, PageHarness& harness, RecordingOpener& opener) {
          ASSERT_TRUE(click_middle_of_window());
          if (!c.lands.empty()) {
            EXPECT_TRUE(harness.wait_for_finished_load(c.lands, kBound));
          } else {
            EXPECT_TRUE(testing::wait_until([&] { return !opener.opened().empty(); }, kBound));
          }
        });
    EXPECT_EQ(outcome.opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    EXPECT_EQ(outcome.windows, 1u) << "no window is ever made";
  }
}

TEST(InnerFrames, ARefusedFrameIsNotLoadedAndNothingIsOpened) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "inner.html", "<!doctype html><p>inner"));
  // Two refused frames and one that may stay, then the page's own scripted navigation away,
  // which still goes to the opener, once.
  ASSERT_TRUE(os::write_file(folder / "framed.html",
                             "<!doctype html><iframe src=\"https://example.invalid/framed\"></iframe>"
                             "<iframe name=\"named\" src=\"https://example.invalid/named\"></iframe>"
                             "<iframe id=\"allowed\" src=\"inner.html\"></iframe>"));
  Outcome outcome =
      open_and_act(server.url("framed.html"), [&](webview::App app, PageHarness& harness, RecordingOpener& opener) {
        EXPECT_EQ(harness.poll_page(app, "document.getElementById('allowed').contentDocument.body.textContent", "inner",
                                    kBound),
                  "inner");
        app.window("main")->eval("setTimeout(() => { location.href = 'https://example.invalid/scripted'; }, 0);");
        EXPECT_TRUE(testing::wait_until([&] { return !opener.opened().empty(); }, kBound));
      });
  EXPECT_EQ(outcome.opened, std::vector<std::string>{"https://example.invalid/scripted"});
}

// The launch screen's scheme is the window's own, so the guard lets it stay; a page of the
// local host still never replaces itself (or fills a frame) with a launch-screen page, by
// link, new-window link, script or frame.
TEST(LaunchScreenPages, AreNeverLoadedFromAPageOfTheLocalHost) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  const std::string fill = "<style>body{margin:0} a{display:block;width:100vw;height:100vh}</style>";
  const std::string launch_screen = "orvane://localhost/index.html";
  struct Case {
    std::string name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"link.html", "<a href=\"" + launch_screen + "\">go</a>"},
      {"blank.html", "<a target=\"_blank\" href=\"" + launch_screen + "\">go</a>"},
      {"script.html", "<a>go</a><script>setTimeout(() => { location.href = '" + launch_screen + "'; }, 0);</script>"},
      {"frame.html", "<a>go</a><iframe id=\"frame\" src=\"" + launch_screen + "\"></iframe>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(os::write_file(folder / c.name, "<!doctype html>" + fill + c.body));
    const std::string page = server.url(c.name);
    Outcome outcome = open_and_act(page, [&](webview::App app, PageHarness& harness, RecordingOpener&) {
      ASSERT_TRUE(click_middle_of_window());
      // Long enough for a load the click or the script asked for to start and finish.
      std::this_thread::sleep_for(1500ms);
      EXPECT_EQ(harness.poll_page(app, "location.href", page, kBound), page);
      if (c.name == "frame.html") {
        EXPECT_EQ(
            harness.poll_page(app, "String(document.getElementById('frame').contentDocument?.body?.textContent ?? '')",
                              "", kBound),
            "");
      }
    });
    EXPECT_TRUE(outcome.opened.empty()) << "nothing goes to the opener";
    ASSERT_FALSE(outcome.loads.empty());
    EXPECT_EQ(outcome.loads.back(), page) << "no launch-screen page after the local host's";
  }
}

}  // namespace
}  // namespace orvane
