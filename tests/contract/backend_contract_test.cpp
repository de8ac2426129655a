// What every backend must do, from the application's side: the page bridge's table (grants
// per page, the channel every frame sees, names matched byte for byte), the window handle,
// the run events, and a tray icon that cannot be made.
#include "contract/backend_contract.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/files.h"
#include "os/workers.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;
// Upper limit for each wait on an event, so a backend that never reports one fails the test
// instead of hanging it.
constexpr auto kBound = 20s;
const std::string kLaunchScreen = "orvane://localhost/index.html";

// One run of an application on the driver's backend, with what it saw.
class ContractRun {
 public:
  explicit ContractRun(ContractDriver& driver) : driver_(driver) {}

  /// Builds, runs `setup` on the main thread, then `script` on a worker, then ends the loop.
  int run(std::function<Status(webview::App)> setup, std::function<void(webview::App, std::stop_token)> script) {
    // The callbacks below capture this object, which therefore has to outlive the run. The
    // application handle is local to this method.
    webview::AppBuilder builder;
    builder.on_window_event([this](const webview::Window&, webview::WindowEvent& event) {
      if (event.kind == webview::WindowEvent::Kind::close_requested) note("close requested");
    });
    builder.setup([setup, script](webview::App app) -> Status {
      TRY(setup(app));
      // The worker gets a weak handle and locks it when it starts. If the application is already
      // gone, neither the script nor the exit request runs.
      app.spawn_worker("contract script", [weak = app.weak(), script](std::stop_token stop) {
        if (auto app = weak.lock()) {
          script(*app, stop);
          // A failed ASSERT in a script returns from the script's lambda alone, so this line is
          // still reached and the loop is still asked to end.
          app->exit(0);
        }
      });
      return ok();
    });
    webview::CommandGate gate = [this](const std::string& label, const std::string& page,
                                       const std::string& command) -> Status {
      // Noted before the check, so refused calls leave a trace as well as granted ones.
      note("gate " + page + " " + command);
      return manifest::check_command(label, page, command);
    };
    auto app = builder.build(driver_.config(gate), driver_.make_backend());
    // A failed build gives -1, which keeps it apart from the 1 that the failed-setup test expects.
    if (!app) return -1;
    return builder.run(*app, [this](webview::App, webview::RunEvent event) {
      // Events are noted by enum value: 0 is ready, 1 exit_requested, 2 exit and 3 reopen.
      note("run event " + std::to_string(static_cast<int>(event)));
    });
  }

  /// Window "main" on the launch screen, its loads noted.
  webview::WindowSpec main_window() {
    webview::WindowSpec spec{.label = "main", .page = "index.html", .title = "Orvane", .width = 800, .height = 600};
    // Every navigation is let through, so what a page may do is decided by the command gate alone.
    spec.on_navigation = [](const std::string&) { return true; };
    spec.on_page_load = [this](const webview::Window& window, webview::PageLoadEvent event, const std::string& url) {
      note(std::string(event == webview::PageLoadEvent::started ? "started " : "finished ") + window.label() + " " +
           url);
    };
    return spec;
  }

  // Notes come from the script's worker as well as from the application's callbacks, hence the
  // lock around the list.
  void note(const std::string& what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(what);
    changed_.notify_all();
  }
  // Searches everything noted so far, so an event that came before the wait still counts. For the
  // same reason it cannot tell a second occurrence from the first: each wait needs a text of its
  // own. False after kBound.
  bool wait_for(const std::string& what) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return std::find(seen_.begin(), seen_.end(), what) != seen_.end(); });
  }
  // Gives copies in the order they were noted, which lets the tests compare whole sequences and so
  // catch extra events as well as missing ones.
  std::vector<std::string> seen_starting(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& what : seen_) {
      if (what.starts_with(prefix)) found.push_back(what);
    }
    return found;
  }

 private:
  ContractDriver& driver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

struct Call {
  Channel channel;
  std::string command;
  // In the driver's notation: "=" and the value, or "!" and the error.
  std::string outcome;
};

std::string refused(const std::string& command) { return "!Command " + command + " not allowed by ACL"; }

TEST_P(BackendContract, ACallHasTheGrantOfThePageItCameFromThroughTheBridgeAlone) {
  TempDir folder;
  FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html", "<!doctype html><title>local</title><p>local host page"));
  // The length is explicit because a plain literal would end at the NUL and become the granted
  // name "app_version". 11 letters, the NUL and the "x" make 13.
  const std::string nul_name("app_version\0x", 13);
  struct Page {
    std::string address;  // empty: the launch screen the window opens on
    std::vector<Call> calls;
  };
  // The same name is tried from different pages to show that the address decides: app_version is
  // granted on the launch screen and refused on the other two, toggle_maximize is granted on the
  // local server's page and refused on the data: page. "=undefined" is a command that gives
  // nothing back. The start_dragging error comes from the window, not the gate, so it shows that
  // the call was let through.
  const std::vector<Page> pages = {
      {"",
       {{Channel::bridge, "app_version", "=" ORVANE_TEST_VERSION},
        {Channel::bridge, "window_title", "=Orvane"},
        {Channel::bridge, "is_maximized", "=false"},
        {Channel::bridge, "close_window", refused("close_window")},
        {Channel::bridge, nul_name, refused(nul_name)},
        {Channel::bridge, "App_version", refused("App_version")},
        {Channel::bridge, "app_version ", refused("app_version ")},
        {Channel::page, "app_version", refused("app_version")}}},
      {server.url("page.html"),
       {{Channel::bridge, "toggle_maximize", "=undefined"},
        {Channel::bridge, "start_dragging", "!no pointer press to start dragging from"},
        {Channel::bridge, "window_title", refused("window_title")},
        {Channel::bridge, "app_version", refused("app_version")},
        {Channel::page, "toggle_maximize", refused("toggle_maximize")}}},
      {"data:text/html,<title>other</title>",
       {{Channel::bridge, "toggle_maximize", refused("toggle_maximize")},
        {Channel::bridge, "app_version", refused("app_version")}}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.address.empty() ? "the launch screen" : page.address);
    // A new driver and run for each page keep the notes of one page out of the next one's
    // comparison.
    std::unique_ptr<ContractDriver> driver = GetParam()();
    ContractRun run(*driver);
    std::vector<std::string> outcomes, expected, asked;
    const std::string shown = page.address.empty() ? kLaunchScreen : page.address;
    run.run([&](webview::App app) { return app.create_window(run.main_window()); },
            [&](webview::App app, std::stop_token) {
              // Rights follow the page's address, so no call is made until the intended page has
              // finished loading.
              ASSERT_TRUE(run.wait_for("finished main " + kLaunchScreen));
              if (!page.address.empty()) {
                app.window("main")->navigate(page.address);
                ASSERT_TRUE(run.wait_for("finished main " + page.address));
              }
              for (const Call& call : page.calls) {
                // Expected outcomes start with "=" or "!", so "no answer" cannot match one, and
                // the two lists stay aligned call for call.
                outcomes.push_back(driver->call(app, call.channel, call.command).value_or("no answer"));
              }
            });
    for (const Call& call : page.calls) {
      expected.push_back(call.outcome);
      // A call on the page's channel adds nothing here, so the test fails if one reaches the gate.
      if (call.channel == Channel::bridge) asked.push_back("gate " + shown + " " + call.command);
    }
    EXPECT_EQ(outcomes, expected);
    // Only the bridge's calls reach the gate, each with the page's address and its exact name.
    EXPECT_EQ(run.seen_starting("gate "), asked);
  }
}

// Follows one window through two loads and a close, then uses a handle taken while it was still
// open.
TEST_P(BackendContract, AWindowReportsItsLoadsAndItsEndAndAGoneWindowIgnoresItsHandle) {
  TempDir folder;
  FileServer server(folder.path());
  ASSERT_TRUE(os::write_file(folder / "page.html", "<!doctype html><title>local</title>"));
  std::unique_ptr<ContractDriver> driver = GetParam()();
  ContractRun run(*driver);
  // Empty until the question is answered, which keeps "never answered" apart from an answer of
  // false.
  std::optional<bool> gone_answer;
  run.run([&](webview::App app) { return app.create_window(run.main_window()); },
          [&](webview::App app, std::stop_token) {
            ASSERT_TRUE(run.wait_for("finished main " + kLaunchScreen));
            std::optional<webview::Window> window = app.window("main");
            ASSERT_TRUE(window);
            ASSERT_TRUE(window->navigate(server.url("page.html")));
            ASSERT_TRUE(run.wait_for("finished main " + server.url("page.html")));
            driver->press_close(app);
            // The handler only notes the request and leaves prevent_close false, so the window is
            // expected to go. The next line waits for that, since the request comes before the
            // end.
            ASSERT_TRUE(run.wait_for("close requested"));
            ASSERT_TRUE(wait_until([&] { return !app.window("main"); }, kBound));
            // The handle of a window that has gone: requests do nothing, a question is
            // answered at once.
            EXPECT_TRUE(window->show());
            // The query makes this address differ from the earlier one. Were the page loaded after
            // all, an extra "started main" note would break the exact list compared below.
            EXPECT_TRUE(window->navigate(server.url("page.html?again")));
            std::promise<bool> answered;
            ASSERT_TRUE(window->ask_to_leave({.text = "Leave?"}, [&](bool leave) { answered.set_value(leave); }));
            auto answer = answered.get_future();
            // The wait is bounded, so a question that is dropped shows up as a failed comparison
            // and not as a hang.
            if (answer.wait_for(kBound) == std::future_status::ready) gone_answer = answer.get();
          });
  EXPECT_EQ(run.seen_starting("started main "),
            (std::vector<std::string>{"started main " + kLaunchScreen, "started main " + server.url("page.html")}));
  EXPECT_EQ(run.seen_starting("finished main "),
            (std::vector<std::string>{"finished main " + kLaunchScreen, "finished main " + server.url("page.html")}));
  EXPECT_EQ(gone_answer, true);
  // The list is exact: ready, exit_requested and exit, once each and in this order.
  EXPECT_EQ(run.seen_starting("run event "), (std::vector<std::string>{"run event 0", "run event 1", "run event 2"}));
}

TEST_P(BackendContract, ATrayIconThatCannotBeMadeEndsTheRunAsAFailedSetupWithoutRunEvents) {
  // Two pixels' worth of data for a four-pixel image.
  static const uint8_t kPixels[8] = {};
  std::unique_ptr<ContractDriver> driver = GetParam()();
  ContractRun run(*driver);
  ::testing::internal::CaptureStderr();
  int code = run.run(
      [&](webview::App app) -> Status {
        // The window is made first and successfully, so a failure of the setup can only come from
        // the tray icon.
        TRY(app.create_window(run.main_window()));
        return app.create_tray({.menu = {{"open", "Open Orvane", true, false}},
                                .tooltip = "Orvane",
                                .icon = webview::Image{.width = 2, .height = 2, .rgba = kPixels}});
      },
      // Bounded, should the run go on regardless; asking to end sooner would race the icon.
      [](webview::App, std::stop_token stop) { (void)os::sleep_unless_stopped(5s, stop); });
  // Ends the capture begun before the run, so it must come after the run has returned and before
  // the message is examined.
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("Failed to setup app: the tray icon's pixels do not match its size"), std::string::npos) << said;
  // Neither ready nor exit: the start failed, and nothing was running to be ended.
  EXPECT_EQ(run.seen_starting("run event "), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvane::testing
