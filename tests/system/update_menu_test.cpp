// The update check as the tray drives it, on the headless backend: the labels and enabled
// states it sets, and the restart an installed update leads to. The feed, curl, tar and
// minisign are real; the running bundle is a stand-in in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "localhost/local_host.h"
#include "os/files.h"
#include "os/guardian.h"
#include "os/spawn.h"
#include "shell/tray.h"
#include "shell/update_flow.h"
#include "support/file_server.h"
#include "support/headless_app.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "webview/headless/headless_backend.h"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;
using webview::headless::Action;
using webview::headless::Record;

constexpr auto kBound = 10s;
// The entries' changes of a check whose feed offers the running version, and of one that
// installed 0.2.5.
const std::vector<std::string> kUpToDate = {"check Checking\u2026", "check disabled",
                                            "update Orvane 0.2.4 is up to date", "check Check for updates",
                                            "check enabled"};
const std::vector<std::string> kRestartOffered = {
    "check Checking\u2026", "check disabled",          "update Restart to update to 0.2.5",
    "update enabled",       "check Check for updates", "check enabled"};

class UpdateMenu : public ::testing::Test {
 protected:
  // With a guardian, it owns the checks' tools and the local host's, as setup has it.
  void start(std::shared_ptr<os::Guardian> guardian = nullptr) {
    testing::make_bundle(running_bundle, "app.orvane.desktop", "0.2.4", "old");
    webview::AppBuilder builder;
    local_host.emplace(guardian);
    builder.setup([this](webview::App app) -> Status {
      flow.emplace(UpdateSettings{.config = config}, *local_host, webview::MenuItem(app, "update"));
      webview::TraySpec tray;
      tray.menu = {{"check", "Check for updates", true, false}, {"update", "Orvane 0.2.4", false, false}};
      // "check" as the program's tray handles it: a worker of the application per choice.
      tray.on_menu = [this, app](const std::string& id) {
        if (id == "update") request_restart(app, flow->update_item());
        if (id == "check") handle_tray_menu({*local_host, &*flow, webview::MenuItem(app, "check")}, app, id);
      };
      TRY(app.create_tray(std::move(tray)));
      return ok();
    });
    running_.emplace(std::move(builder), webview::headless::HeadlessOptions{.app_data_dir = data.path()});
    ASSERT_TRUE(backend().recorder().wait_for_count(Action::create_tray, 1, kBound));
  }

  // What the menu check did to the items, as "id text" and "id enabled/disabled".
  std::vector<std::string> menu_changes() {
    std::vector<std::string> changes;
    for (const Record& record : backend().recorder().records()) {
      if (record.action == Action::menu_text) changes.push_back(record.subject + " " + record.detail);
      if (record.action == Action::menu_enabled) {
        changes.push_back(record.subject + (record.detail == "true" ? " enabled" : " disabled"));
      }
    }
    return changes;
  }
  bool update_item_enabled() {
    auto tray = backend().tray_state();
    for (const auto& entry : tray->menu) {
      if (entry.id == "update") return entry.enabled;
    }
    return false;
  }
  void menu_check() { menu_update_check(app(), *flow, webview::MenuItem(app(), "check")); }
  // `members`, when given, are more members of the feed, each followed by a comma.
  void publish_release(const std::string& version, const std::string& members = "") {
    testing::TempDir release;
    testing::make_bundle(release / "Orvane.app", "app.orvane.desktop", version, "new");
    testing::pack(release.path(), "Orvane.app", www / "Orvane.app.tar.gz");
    std::string signature = testing::sign(www / "Orvane.app.tar.gz");
    std::string feed = testing::feed_json(version, server.url("Orvane.app.tar.gz"), signature);
    feed.insert(1, members);
    ASSERT_TRUE(os::write_file(www / "feed.json", feed));
  }

  testing::TempDir data, www, apps;
  testing::FileServer server{www.path()};
  std::string running_bundle = apps / "Orvane.app";
  updater::UpdaterConfig config = testing::test_updater_config(server.url("feed.json"), running_bundle);
  // Made before the application and ended after it, as the program's are.
  std::optional<localhost::LocalHost> local_host;
  std::optional<UpdateFlow> flow;
  std::optional<testing::HeadlessApp> running_;
  webview::App& app() { return running_->app(); }
  webview::headless::HeadlessBackend& backend() { return running_->backend(); }
};

TEST_F(UpdateMenu, CurrentReleaseShowsUpToDateAndLeavesTheUpdateItemDisabled) {
  start();
  ASSERT_TRUE(os::write_file(www / "feed.json", R"({"version":"0.2.4"})"));
  menu_check();
  EXPECT_EQ(menu_changes(), kUpToDate);
  EXPECT_FALSE(update_item_enabled());
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

// The guardian that ran the checks' curl and tar was killed: the next check runs them under
// a new one, and works as before.
TEST_F(UpdateMenu, ChecksWorkAgainAfterTheGuardianWasKilled) {
  Result<std::shared_ptr<os::Guardian>> guardian = os::Guardian::start();
  ASSERT_TRUE(guardian) << guardian.error().text();
  start(*guardian);
  Result<os::Child> owned = os::spawn({.program = "/bin/sleep", .args = {"60"}, .owner = *guardian});
  ASSERT_TRUE(owned) << owned.error().text();
  ASSERT_EQ(::kill(testing::parent_of(owned->pid), SIGKILL), 0);
  ASSERT_TRUE(testing::wait_until([&] { return (*guardian)->lost(); }, kBound));

  ASSERT_TRUE(os::write_file(www / "feed.json", R"({"version":"0.2.4"})"));
  menu_check();
  EXPECT_EQ(menu_changes(), kUpToDate);
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

TEST_F(UpdateMenu, FailedFetchIsLoggedAndShown) {
  start();
  menu_check();
  EXPECT_EQ(menu_changes(), (std::vector<std::string>{"check Checking\u2026", "check disabled",
                                                      "update Could not check. Try again later",
                                                      "check Check for updates", "check enabled"}));
  EXPECT_EQ(*os::read_file(data / "updates.log"),
            "update check failed: curl: (22) The requested URL returned error: 404\n\n");
}

TEST_F(UpdateMenu, InstalledUpdateEnablesTheRestartEntryEvenAfterALaterFailure) {
  start();
  publish_release("0.2.5");
  menu_check();
  EXPECT_EQ(menu_changes(), kRestartOffered);
  EXPECT_EQ(*os::read_file(running_bundle + "/Contents/MacOS/orvane"), "new");

  ASSERT_TRUE(os::remove_file(www / "feed.json"));
  menu_check();
  EXPECT_EQ(menu_changes().at(8), "update Could not check. Try again later");
  EXPECT_TRUE(update_item_enabled());
}

// The relaunch is the restart tests' subject: here the executable's path is reported only
// to the check, its two free-space checks and the installation, so no relaunch outlives the
// test.
TEST_F(UpdateMenu, ChoosingTheRestartEntryEndsTheApplication) {
  config.executable_path = [bundle = running_bundle, asked = std::make_shared<int>(0)]() -> Result<std::string> {
    if ((*asked)++ > 3) return failure("asked again");
    return bundle + "/Contents/MacOS/orvane";
  };
  start();
  publish_release("0.2.5");
  menu_check();
  ASSERT_TRUE(backend().choose_menu_item("update"));
  EXPECT_EQ(running_->wait_for_end(kBound), 0);
  EXPECT_FALSE(os::exists(data / "restart-requested"));
}

// A flow without the tray's update entry, or without the local host whose guardian runs its
// tools, does not build: an installed update can no longer go unannounced for want of it.
static_assert(!std::is_constructible_v<UpdateFlow, UpdateSettings>);
static_assert(!std::is_constructible_v<UpdateFlow, UpdateSettings, localhost::LocalHost&>);
static_assert(std::is_constructible_v<UpdateFlow, UpdateSettings, localhost::LocalHost&, webview::MenuItem>);

// A release whose rollout has not reached this install yet: the background check finds the
// running release up to date, and a person asking from the tray gets the release.
TEST_F(UpdateMenu, TheTraysCheckTakesAReleaseWhoseRolloutHasNotReachedThisInstall) {
  start();
  publish_release("0.2.5", R"("rollout": {"start": "2026-01-01T00:00:00Z", "days": 100000},)");
  ASSERT_TRUE(os::write_file(data / "rollout-number", "ffffffffffffffff", 0600));
  EXPECT_EQ(flow->check(app(), data.path()).kind, updater::CheckOutcome::Kind::up_to_date);
  EXPECT_EQ(*os::read_file(running_bundle + "/Contents/MacOS/orvane"), "old");

  menu_check();
  EXPECT_EQ(menu_changes(), kRestartOffered);
  EXPECT_EQ(*os::read_file(running_bundle + "/Contents/MacOS/orvane"), "new");
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

// The threads this process holds: those the system lists, and the thread stacks mapped
// (a guard page right below a writable mapping), which a finished thread keeps until it is
// joined although the system lists it no more.
struct HeldThreads {
  size_t listed = 0;
  size_t stacks = 0;
};

HeldThreads held_threads() {
  HeldThreads held;
  std::error_code error;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) ++held.listed;
  std::ifstream maps("/proc/self/maps");
  unsigned long long guard_end = 0;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    unsigned long long end = std::stoull(line.substr(line.find('-') + 1, line.find(' ')), nullptr, 16);
    std::string permissions = line.substr(line.find(' ') + 1, 4);
    if (permissions == "rw-p" && begin == guard_end) ++held.stacks;
    guard_end = permissions == "---p" && end - begin == 4096 ? end : 0;
  }
  return held;
}

// Each choice of "Check for updates" runs on a worker of its own; a hundred of them hold
// no more threads than the first ten did.
TEST_F(UpdateMenu, AHundredChecksFromTheTrayHoldNoMoreThreadsThanTheFirstTen) {
  start();
  ASSERT_TRUE(os::write_file(www / "feed.json", R"({"version":"0.2.4"})"));
  auto checks_done = [&](size_t count) {
    return backend().recorder().wait_for(
        [&](const std::vector<Record>& records) {
          return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const Record& record) {
                   return record.action == Action::menu_enabled && record.subject == "check" && record.detail == "true";
                 })) >= count;
        },
        kBound);
  };
  HeldThreads after_ten;
  for (size_t check = 1; check <= 100; ++check) {
    ASSERT_TRUE(backend().choose_menu_item("check"));
    ASSERT_TRUE(checks_done(check)) << "check " << check;
    if (check == 10) after_ten = held_threads();
  }
  HeldThreads after_hundred = held_threads();
  // One check may still be ending; the C library keeps a few stacks of joined threads
  // mapped for the next ones.
  EXPECT_LE(after_hundred.listed, after_ten.listed + 1);
  EXPECT_LE(after_hundred.stacks, after_ten.stacks + 5);
  EXPECT_FALSE(os::exists(data / "updates.log"));
}

// The request cannot be written (its place is taken by a folder): the entry says so where a
// check's outcome shows and stays enabled, and the log says why.
TEST_F(UpdateMenu, ARestartThatCannotBeRequestedIsShownAndLogged) {
  start();
  publish_release("0.2.5");
  menu_check();
  ASSERT_TRUE(os::create_dir_all(data / "restart-requested/taken"));
  ASSERT_TRUE(backend().choose_menu_item("update"));
  ASSERT_TRUE(backend().recorder().wait_for(
      [](const std::vector<Record>& records) {
        return std::any_of(records.begin(), records.end(), [](const Record& record) {
          return record.action == Action::menu_text && record.subject == "update" && record.detail == kRestartFailed;
        });
      },
      kBound));
  EXPECT_TRUE(update_item_enabled());
  EXPECT_EQ(os::read_file(data / "updates.log").value_or(""), "restart to update failed: not a regular file\n");
}

}  // namespace
}  // namespace orvane::shell
