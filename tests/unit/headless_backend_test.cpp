// The headless backend as the program's tests drive it: page loads, the navigation guard,
// the tray menu, close requests, second launches and the page bridge's gate.
#include "webview/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "support/loop_thread.h"
#include "webview/app.h"

namespace orvane::webview::headless {
namespace {

using namespace std::chrono_literals;

// Upper limit for the waits below, so that an event that never comes fails the test instead of
// hanging it.
constexpr auto kBound = 10s;

// What the program's handlers saw, in order, as "event subject".
class Seen {
 public:
  // Handlers may add entries while seen_after polls from the test's thread, so both methods take
  // the lock.
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Gives back a copy, because a reference would be used after the lock is released.
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Runs an app on the headless backend next to the test and writes what its handlers receive into
// seen_. The first page load adds two entries, started and finished, so the first event a test
// causes is entry 3; the counts passed to seen_after include those two.
class HeadlessBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppBuilder builder;
    builder.setup([this](App app) -> Status {
      WindowSpec spec{.label = "main", .page = "index.html?warm", .title = "Orvane", .width = 1280, .height = 850};
      // Lets the app's own pages and those of the local host through; the https address in the
      // navigation test is refused here.
      spec.on_navigation = [](const std::string& url) {
        return url.starts_with("orvane:") || url.starts_with("http://localhost:");
      };
      spec.on_page_load = [this](const Window& window, PageLoadEvent event, const std::string& url) {
        seen_.add(std::string(event == PageLoadEvent::started ? "started " : "finished ") + window.label() + " " + url);
      };
      TRY(app.create_window(spec));
      TraySpec tray;
      tray.tooltip = "Orvane";
      // The third value says whether the entry is enabled. "update" starts disabled, which the
      // menu test depends on.
      tray.menu = {{"open", "Open Orvane", true, false}, {"update", "Orvane 0.2.4", false, false}};
      tray.on_menu = [this](const std::string& id) { seen_.add("menu " + id); };
      // The kind is logged as its number, so a double click reads "tray 1".
      tray.on_event = [this](const TrayEvent& event) { seen_.add("tray " + std::to_string(int(event.kind))); };
      return app.create_tray(std::move(tray));
    });
    builder.on_window_event([this](const Window& window, WindowEvent& event) {
      seen_.add("close " + window.label());
      // The event comes in by reference, and this assignment is the handler's answer. The flag is
      // read at each close, so a test can change it before asking for one.
      event.prevent_close = keep_windows_;
      if (keep_windows_) window.hide();
    });
    builder.on_second_instance([this](App, const std::vector<std::string>& args, const std::string& cwd) {
      // Entry 0 is the program's name, so at(1) is the first real argument.
      seen_.add("second " + args.at(1) + " " + cwd);
    });
    AppConfig config{.identifier = "app.orvane.desktop", .asset_scheme = "orvane"};
    // All three must fit: the main window, an address on localhost and start_dragging. The first
    // page's orvane: address therefore fails even for that command.
    config.command_gate = [](const std::string& label, const std::string& url, const std::string& command) -> Status {
      if (label == "main" && url.starts_with("http://localhost:") && command == "start_dragging") return ok();
      return failure("Command " + command + " not allowed by ACL");
    };
    auto backend = make_headless_backend({.app_data_dir = "/data", .resource_dir = "/resources"});
    // Taken before the backend is moved into build, where ownership goes. The tests use this
    // pointer to play the user and the system, and it owns nothing.
    backend_ = backend.get();
    auto built = builder.build(std::move(config), std::move(backend));
    ASSERT_TRUE(built) << built.error().text();
    // Must be filled before the loop starts, since both functions given to the loop dereference
    // it.
    app_.emplace(*built);
    // The builder is captured by copy because the local one ends with SetUp while the loop runs
    // on. The second function asks the app to leave its loop with code 0.
    loop_.emplace(
        [this, builder]() mutable {
          return builder.run(*app_, [this](App, RunEvent event) {
            if (event == RunEvent::reopen) seen_.add("reopen");
          });
        },
        [this] { app_->exit(0); });
    // Every test begins with the first page loaded, so later counts of page loads start from 1.
    ASSERT_TRUE(recorder().wait_for_count(Action::page_load_finished, 1, kBound));
  }

  const Recorder& recorder() { return backend_->recorder(); }

  // Waits until the handlers have seen `count` entries.
  std::vector<std::string> seen_after(size_t count) {
    // Polls every 5 ms, as Seen has nothing to wait on. The returned list can be longer than asked
    // for, and a timeout marks the test as failed but still returns what was seen.
    for (auto deadline = std::chrono::steady_clock::now() + kBound; std::chrono::steady_clock::now() < deadline;) {
      auto entries = seen_.entries();
      if (entries.size() >= count) return entries;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the handlers saw fewer than " << count << " events";
    return seen_.entries();
  }

  bool keep_windows_ = true;
  Seen seen_;
  HeadlessBackend* backend_ = nullptr;
  std::optional<App> app_;
  // Declared last so that it is destroyed first, while app_ and seen_, which its functions use,
  // still exist.
  std::optional<testing::LoopThread> loop_;
};

TEST_F(HeadlessBackendTest, FoldersAreTheOnesGiven) {
  EXPECT_EQ(app_->app_data_dir(), "/data");
  EXPECT_EQ(app_->resource_dir(), "/resources");
}

TEST_F(HeadlessBackendTest, TheFirstPageLoadsUnderTheAssetSchemeAndNavigationsPassTheGuard) {
  auto main = app_->window("main");
  ASSERT_TRUE(main);
  // The request itself succeeds even though the guard turns the address down; the refusal shows
  // only in the records. No "started" entry follows for it, so the four entries expected below
  // come from two loads.
  ASSERT_TRUE(main->navigate("https://elsewhere.example/"));
  ASSERT_TRUE(main->navigate("http://localhost:4000/desktop/onboarding"));
  ASSERT_TRUE(recorder().wait_for_count(Action::page_load_finished, 2, kBound));
  EXPECT_EQ(seen_after(4), (std::vector<std::string>{
                               "started main orvane://localhost/index.html?warm",
                               "finished main orvane://localhost/index.html?warm",
                               "started main http://localhost:4000/desktop/onboarding",
                               "finished main http://localhost:4000/desktop/onboarding",
                           }));
  auto refused = recorder().records_of(Action::navigation_refused, "main");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].detail, "https://elsewhere.example/");
  EXPECT_EQ(backend_->window_state("main")->url, "http://localhost:4000/desktop/onboarding");
}

TEST_F(HeadlessBackendTest, WindowRequestsAreRecordedInOrderAndChangeTheWindow) {
  auto main = app_->window("main");
  ASSERT_TRUE(main);
  // Done on the backend, as a user would, and not through the window, so the list of requests
  // below has no entry for it. It gives unminimize something to undo.
  ASSERT_TRUE(backend_->minimize("main"));
  ASSERT_TRUE(main->hide());
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(main->unminimize());
  ASSERT_TRUE(main->set_focus());
  ASSERT_TRUE(main->eval("document.title"));
  // The eval is the last request, so once it is recorded the earlier ones are too.
  ASSERT_TRUE(recorder().wait_for_count(Action::eval, 1, kBound, "main"));
  std::vector<Action> actions;
  for (const Record& record : recorder().records()) {
    // The range test depends on the order in which Action declares its values. Navigations are
    // left out because they are not among the requests made here.
    if (record.subject == "main" && record.action >= Action::show && record.action <= Action::eval &&
        record.action != Action::navigate) {
      actions.push_back(record.action);
    }
  }
  EXPECT_EQ(actions,
            (std::vector<Action>{Action::hide, Action::show, Action::unminimize, Action::focus, Action::eval}));
  auto state = backend_->window_state("main");
  EXPECT_TRUE(state->visible);
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->focused);
  EXPECT_EQ(state->width, 1280);
}

TEST_F(HeadlessBackendTest, MenuChoicesReachTheHandlerOnlyForEnabledEntries) {
  // A disabled and an unknown entry are both accepted without an error and then dropped. They come
  // before "open" so that "menu open" arriving as entry 3 shows that neither was passed on.
  ASSERT_TRUE(backend_->choose_menu_item("update"));
  ASSERT_TRUE(backend_->choose_menu_item("unknown"));
  ASSERT_TRUE(backend_->choose_menu_item("open"));
  EXPECT_EQ(seen_after(3).back(), "menu open");
  // Enabling the entry while the app runs is enough for the same choice to reach the handler.
  ASSERT_TRUE(MenuItem(*app_, "update").set_enabled(true));
  ASSERT_TRUE(backend_->choose_menu_item("update"));
  EXPECT_EQ(seen_after(4).back(), "menu update");
  auto created = recorder().records_of(Action::create_tray);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].detail, "Orvane");
  EXPECT_EQ(created[0].menu.size(), 2u);
}

TEST_F(HeadlessBackendTest, TrayEventsReachTheirHandler) {
  ASSERT_TRUE(backend_->send_tray_event({.kind = TrayEvent::Kind::double_click}));
  EXPECT_EQ(seen_after(3).back(), "tray 1");
}

TEST_F(HeadlessBackendTest, AClosePreventedByTheHandlerKeepsTheWindow) {
  ASSERT_TRUE(backend_->request_close("main"));
  EXPECT_EQ(seen_after(3).back(), "close main");
  // The handler logs the close before it hides the window, so seeing "close main" does not yet
  // mean the window is hidden.
  ASSERT_TRUE(recorder().wait_for_count(Action::hide, 1, kBound, "main"));
  ASSERT_TRUE(backend_->window_state("main"));
  EXPECT_FALSE(backend_->window_state("main")->visible);
  EXPECT_TRUE(recorder().records_of(Action::window_closed).empty());
}

TEST_F(HeadlessBackendTest, ACloseNobodyPreventsRemovesTheWindow) {
  // Set before the request, because the handler reads it when the close arrives.
  keep_windows_ = false;
  ASSERT_TRUE(backend_->request_close("main"));
  ASSERT_TRUE(recorder().wait_for_count(Action::window_closed, 1, kBound, "main"));
  // Once the window is closed, looking it up by its label finds nothing.
  EXPECT_FALSE(app_->window("main"));
}

TEST_F(HeadlessBackendTest, SecondLaunchesAndReopenReachTheirHandlers) {
  ASSERT_TRUE(backend_->deliver_second_instance({"orvane", "/tmp/file.txt"}, "/home/user"));
  ASSERT_TRUE(backend_->reopen());
  auto entries = seen_after(4);
  EXPECT_EQ(entries[2], "second /tmp/file.txt /home/user");
  EXPECT_EQ(entries[3], "reopen");
}

TEST_F(HeadlessBackendTest, CommandsAreGatedByTheWindowsCurrentAddress) {
  struct Case {
    std::string label, command;
    // Whether the main window must have moved from the app's own page to the local host before the
    // command is sent.
    bool after_hand_off;
    // The reply the bridge's script receives; none from a window that does not exist.
    std::optional<std::string> reply;
  };
  // The order matters: the first row needs the window still on its orvane: page, and nothing leads
  // back there later. The same command is then allowed in the second row because only the address
  // has changed.
  const Case cases[] = {
      {"main", "start_dragging", false, R"({"error":"Command start_dragging not allowed by ACL"})"},
      {"main", "start_dragging", true, "{}"},
      {"main", "window_title", true, R"({"error":"Command window_title not allowed by ACL"})"},
      {"other", "start_dragging", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.command + (c.after_hand_off ? " after hand-off" : ""));
    // True just once, for the second row; after that the address no longer starts with orvane:.
    // The count of 2 includes the load made in SetUp.
    if (c.after_hand_off && backend_->window_state("main")->url.starts_with("orvane:")) {
      ASSERT_TRUE(app_->window("main")->navigate("http://localhost:4000/"));
      ASSERT_TRUE(recorder().wait_for_count(Action::page_load_started, 2, kBound));
    }
    ASSERT_TRUE(backend_->press_pointer("main"));
    EXPECT_EQ(backend_->invoke_command(c.label, c.command), c.reply);
  }
  // Only the second row passed the gate, so the refused commands must have left no drag behind.
  EXPECT_EQ(recorder().records_of(Action::start_dragging, "main").size(), 1u);
}

}  // namespace
}  // namespace orvane::webview::headless
