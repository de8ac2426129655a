// The application layer on the headless backend: posting order, window
// lookup, menu changes and the end of the event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/loop_thread.h"
#include "webview/app.h"
#include "webview/headless/headless_backend.h"

namespace orvane::webview {
namespace {

using namespace std::chrono_literals;
using headless::Action;
using headless::HeadlessBackend;

// Upper limit for each wait, so that a stuck loop fails the test instead of hanging it.
constexpr auto kBound = 10s;

AppConfig test_config() {
  AppConfig config;
  config.identifier = "app.orvane.desktop";
  config.product_name = "Orvane";
  config.asset_scheme = "orvane";
  // One combination passes: the "main" window, a page under the app's own scheme, and
  // start_dragging. Anything else gets a failure that names the command.
  config.command_gate = [](const std::string& label, const std::string& url, const std::string& command) -> Status {
    if (label == "main" && url.starts_with("orvane://localhost/") && command == "start_dragging") return ok();
    return failure("Command " + command + " not allowed by ACL");
  };
  return config;
}

// Tests reach entries by position as well as by id: "open" is menu[0] and "update" is menu[1], so
// a new entry belongs after these two.
TraySpec test_tray() {
  TraySpec tray;
  tray.tooltip = "Orvane";
  tray.menu = {{"open", "Open Orvane", true, false},
               {"update", "Orvane 0.2.4", false, false},
               {"", "", true, true},
               {"quit", "Quit Orvane", true, false}};
  return tray;
}

// An application on a fresh headless backend whose loop runs on its own thread.
class HeadlessAppTest : public ::testing::Test {
 protected:
  // Builds and starts the loop; `builder` carries the test's handlers.
  void start(AppBuilder builder = {}) {
    // The raw pointer is taken before ownership moves into the build call; the tests use it to
    // look at what the backend did.
    auto backend = headless::make_headless_backend({.app_data_dir = "/nonexistent/data"});
    backend_ = backend.get();
    auto built = builder.build(test_config(), std::move(backend));
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(built) << built.error().text();
    app_.emplace(*built);
    // The loop thread runs its own copy of the builder, since the parameter is gone once start()
    // returns. Both callables reach the application through app_, so it has to be filled first and
    // must outlast loop_.
    loop_.emplace(
        [this, builder]() mutable { return builder.run(*app_, [this](App, RunEvent event) { note(event); }); },
        [this] { app_->exit(0); });
  }

  // Run events arrive through the loop's callback while the test thread reads the list, hence the
  // lock here and in events().
  void note(RunEvent event) {
    std::lock_guard lock(events_mutex_);
    events_.push_back(event);
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<RunEvent> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }

  // Waits until every task posted so far has run.
  void drain() {
    // The task shares ownership of the promise, which therefore still exists if the wait below
    // times out and the task runs later.
    auto done = std::make_shared<std::promise<void>>();
    auto drained = done->get_future();
    ASSERT_TRUE(app_->post([done] { done->set_value(); }));
    ASSERT_EQ(drained.wait_for(kBound), std::future_status::ready);
  }

  // The loop goes first on destruction: its last run events still reach the members above it.
  std::mutex events_mutex_;
  std::vector<RunEvent> events_;
  HeadlessBackend* backend_ = nullptr;
  std::optional<App> app_;
  std::optional<testing::LoopThread> loop_;
};

AppBuilder with_main_window_and_tray() {
  AppBuilder builder;
  builder.setup([](App app) -> Status {
    WindowSpec spec{.label = "main", .page = "index.html?warm", .title = "Orvane"};
    // Refuses one address prefix and lets every other navigation through.
    spec.on_navigation = [](const std::string& url) { return !url.starts_with("https://elsewhere.example"); };
    // A window that cannot be created ends setup here with its error, before the tray is tried.
    TRY(app.create_window(spec));
    return app.create_tray(test_tray());
  });
  return builder;
}

// Each poster's tasks must arrive as 0, 1, 2 and so on. Nothing is asserted about how the tasks of
// different threads interleave.
TEST_F(HeadlessAppTest, PostedTasksRunInPostingOrderPerThreadFromManyThreads) {
  start();
  constexpr int kThreads = 6, kTasks = 400;
  std::vector<std::vector<int>> seen(kThreads);  // touched only on the main thread
  std::atomic<int> finished = 0;
  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([&, thread] {
      for (int task = 0; task < kTasks; ++task) {
        EXPECT_TRUE(app_->post([&, thread, task] {
          EXPECT_TRUE(backend_->on_main_thread());
          seen[thread].push_back(task);
          ++finished;
        }));
      }
    });
  }
  // All posts are made before drain() adds its own task, so that one comes last and its completion
  // means the others have run.
  for (auto& poster : posters) poster.join();
  drain();
  ASSERT_EQ(finished.load(), kThreads * kTasks);
  for (int thread = 0; thread < kThreads; ++thread) {
    SCOPED_TRACE(thread);
    ASSERT_EQ(seen[thread].size(), size_t{kTasks});
    for (int task = 0; task < kTasks; ++task) EXPECT_EQ(seen[thread][task], task);
  }
}

TEST_F(HeadlessAppTest, WindowLookupFromAWorkerThreadSeesTheWindowsOfTheMainThread) {
  start(with_main_window_and_tray());
  std::optional<Window> main, other;
  std::thread worker([&] {
    main = app_->window("main");
    other = app_->window("other");
  });
  // Joining makes the worker's writes to main and other visible here.
  worker.join();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->label(), "main");
  EXPECT_FALSE(other);
}

TEST_F(HeadlessAppTest, MenuItemChangesAreAppliedWhenTheCallReturns) {
  start(with_main_window_and_tray());
  // Setup runs with the loop on another thread, so the tray has to exist before its items are
  // changed.
  ASSERT_TRUE(backend_->recorder().wait_for_count(Action::create_tray, 1, kBound));
  MenuItem update(*app_, "update");
  ASSERT_TRUE(update.set_text("Restart to update to 0.3.0"));
  ASSERT_TRUE(update.set_enabled(true));
  // Read without a drain() on purpose: a change that was merely queued when the call returned
  // could be missing here.
  auto tray = backend_->tray_state();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->menu[1].text, "Restart to update to 0.3.0");
  EXPECT_TRUE(tray->menu[1].enabled);
}

TEST_F(HeadlessAppTest, MenuItemChangesOnTheMainThreadRunInline) {
  start(with_main_window_and_tray());
  std::atomic<bool> applied_inline = false, checked = false;
  ASSERT_TRUE(app_->post([&] {
    MenuItem(*app_, "open").set_text("Opened");
    // Read inside the same task: a change queued behind this task would not show yet, and the
    // comparison would give false.
    applied_inline = backend_->tray_state()->menu[0].text == "Opened";
    // Tells a task that never ran apart from one that ran and found the old text.
    checked = true;
  }));
  ASSERT_TRUE(backend_->recorder().wait_for_count(Action::menu_text, 1, kBound, "open"));
  drain();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(applied_inline);
}

TEST_F(HeadlessAppTest, ExitEmitsExitRequestedThenExitAndRunGivesTheCode) {
  start();
  ASSERT_TRUE(app_->exit(7));
  EXPECT_EQ(loop_->wait(kBound), 7);
  EXPECT_EQ(events(), (std::vector<RunEvent>{RunEvent::ready, RunEvent::exit_requested, RunEvent::exit}));
  // Once the loop has ended, calls on the application report failure instead of blocking or
  // queueing work.
  EXPECT_FALSE(app_->post([] {}));
  EXPECT_FALSE(app_->exit(0));
  EXPECT_FALSE(app_->window("main"));
  EXPECT_FALSE(MenuItem(*app_, "open").set_text("late"));
}

TEST_F(HeadlessAppTest, WaitingCallsEndWhenTheLoopEndsBeforeTheyRun) {
  start(with_main_window_and_tray());
  auto applied = std::make_shared<std::promise<bool>>();
  auto outcome = applied->get_future();
  // The exit is requested from within a main-thread task, so the worker's menu change races with
  // the closing loop.
  ASSERT_TRUE(app_->post([this, applied] {
    app_->exit(0);
    // Whether the worker's request lands before or after the loop closes, it must come
    // back unapplied instead of waiting forever.
    std::thread([app = *app_, applied] { applied->set_value(MenuItem(app, "open").set_text("never")); }).detach();
  }));
  ASSERT_EQ(loop_->wait(kBound), 0);
  ASSERT_EQ(outcome.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(outcome.get());
}

TEST_F(HeadlessAppTest, FailedSetupEndsRunWithoutRunEventsOrWindows) {
  AppBuilder builder;
  builder.setup([](App app) -> Status {
    // The window is created before the failure, so the last check shows that a failed setup leaves
    // none behind.
    TRY(app.create_window({.label = "main", .page = "index.html"}));
    return failure("Permission denied (os error 13)");
  });
  start(builder);
  EXPECT_EQ(loop_->wait(kBound), 1);
  EXPECT_EQ(backend_->setup_failure(), "Permission denied (os error 13)");
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(backend_->window_state("main"));
}

TEST_F(HeadlessAppTest, WorkersAreStoppedAndJoinedWhenTheLoopEnds) {
  start();
  std::atomic<bool> stopped = false;
  ASSERT_TRUE(app_->spawn_worker("waiter", [&stopped](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only a stop request can end this wait.
    wake.wait(lock, stop, [] { return false; });
    stopped = true;
  }));
  ASSERT_TRUE(app_->exit(0));
  ASSERT_EQ(loop_->wait(kBound), 0);
  EXPECT_TRUE(stopped) << "run() returns only once its workers have ended";
  EXPECT_FALSE(app_->spawn_worker("late", [](std::stop_token) {})) << "nothing starts after the end";
}

TEST_F(HeadlessAppTest, WorkersHoldTheApplicationWeakly) {
  start();
  WeakApp weak = app_->weak();
  EXPECT_TRUE(weak.lock());
  ASSERT_TRUE(app_->exit(0));
  ASSERT_EQ(loop_->wait(kBound), 0);
  // The loop goes first because its callables use app_. With both gone, no strong handle is left
  // in the test.
  loop_.reset();
  app_.reset();
  EXPECT_FALSE(weak.lock()) << "a weak handle keeps nothing alive";
}

TEST_F(HeadlessAppTest, MainThreadOnlyEntriesRefuseOtherThreads) {
  // The loop thread is already running when the death test forks. This style starts the test
  // program afresh in the child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start();
  // The call comes from a new thread, which is not the loop's. It runs in the child process, so
  // its death leaves this one alive.
  EXPECT_DEATH(std::thread([this] { (void)app_->create_window({.label = "main", .page = "index.html"}); }).join(),
               "is for the main thread only");
}

}  // namespace
}  // namespace orvane::webview
