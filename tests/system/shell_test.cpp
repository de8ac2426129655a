// Start-up and the shell's handlers, the whole program on the headless backend with the
// worker threads replaced by quiet ones so each test sees only what it drives.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <type_traits>

#include "localhost/local_host.h"
#include "main/setup.h"
#include "os/files.h"
#include "os/spawn.h"
#include "shell/hand_off.h"
#include "shell/lifecycle.h"
#include "support/headless_app.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "webview/headless/headless_backend.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using webview::headless::Action;
constexpr auto kBound = 10s;

// The program's parts without its workers; `self_update` as the build would set it.
ProgramParts quiet_parts(bool self_update = true) {
  ProgramParts parts;
  parts.start_workers = false;
  if (self_update) parts.updates.emplace(shell::UpdateSettings{.config = {.running_version = "0.2.4"}});
  return parts;
}

// The program, made before the application built on it, as run_program makes it.
struct ProgramFirst {
  explicit ProgramFirst(ProgramParts parts) : program(std::move(parts)) {}
  Program program;
};

// The program's own handlers around setup, as run_program wires them, on the headless backend.
class ProgramOnHeadless : private ProgramFirst, public testing::HeadlessApp {
 public:
  explicit ProgramOnHeadless(const std::string& data_dir, ProgramParts parts = quiet_parts())
      : ProgramFirst(std::move(parts)),
        HeadlessApp(program_builder(program), {.app_data_dir = data_dir}, program_run_handler(program)) {}

  Program& parts() { return program; }
  std::optional<int> wait_for_end() { return HeadlessApp::wait_for_end(kBound); }
};

// What the program's parts need is given to them when they are made, so leaving a piece out
// does not build; where it could only be learnt at run time, it ends the start with a reason.
// Before, every piece was looked up by type and a missing one made its calls do nothing.
template <class A>
concept LooksUpStateByType = requires(const A& app) { app.template try_state<localhost::LocalHost>(); };
static_assert(!LooksUpStateByType<webview::App>);
static_assert(!std::is_constructible_v<shell::HandOff, webview::App>, "the hand-off needs the host's origin");
static_assert(!std::is_move_constructible_v<localhost::LocalHost> &&
                  !std::is_copy_constructible_v<localhost::LocalHost>,
              "threads share the local host's record by reference");

TEST(Program, SetupWithoutThePrepareStepFailsWithAReason) {
  testing::TempDir temp;
  Program program(quiet_parts());
  webview::AppBuilder builder;
  builder.setup([&program](webview::App app) { return setup_application(app, program); });
  testing::HeadlessApp running(std::move(builder), {.app_data_dir = temp / "data"});
  ASSERT_TRUE(running.wait_for_end(kBound));
  EXPECT_EQ(running.backend().setup_failure(), "the launch screen's look was not chosen before setup");
  EXPECT_FALSE(running.backend().window_state("main"));
  EXPECT_FALSE(running.backend().tray_state());
}

TEST(Setup, PreparesTheDataFolderAndRemovesLeftoverMarkers) {
  testing::TempDir temp;
  std::string data = temp / "share/app.orvane.desktop";
  ASSERT_TRUE(os::create_dir_all(data));
  ASSERT_TRUE(os::set_permissions(data, 0755));
  ASSERT_TRUE(os::write_file(data + "/update-ready.json", "{\"version\":\"0.2.5\"}"));
  ASSERT_TRUE(os::write_file(data + "/restart-requested", "1"));

  ProgramOnHeadless program(data);
  ASSERT_TRUE(program.backend().recorder().wait_for_count(Action::create_tray, 1, kBound));
  EXPECT_EQ(os::permissions_of(data).value(), 0700u);
  EXPECT_FALSE(os::exists(data + "/update-ready.json"));
  EXPECT_FALSE(os::exists(data + "/restart-requested"));
  EXPECT_TRUE(program.parts().updates) << "made by setup";
  auto window = program.backend().window_state("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->url, "orvane://localhost/index.html?warm") << "no resource folder: warm";
}

// The local host must not wait for the toolkit: the data folder and the local host's state
// are in place as soon as the build has found this process alone, before the loop or any
// window; and a failure there ends the start as a failed setup does.
TEST(Setup, TheDataFolderAndTheLocalHostComeBeforeTheLoop) {
  testing::TempDir temp;
  std::string data = temp / "share/app.orvane.desktop";
  auto owned =
      std::make_unique<webview::headless::HeadlessBackend>(webview::headless::HeadlessOptions{.app_data_dir = data});
  webview::headless::HeadlessBackend& backend = *owned;
  Program program(quiet_parts());
  webview::App app = program_builder(program).build(testing::HeadlessApp::product_config(), std::move(owned)).value();
  EXPECT_EQ(os::permissions_of(data).value(), 0700u);
  EXPECT_TRUE(program.launch_look);
  EXPECT_FALSE(program.updates) << "setup's part waits for the loop";
  EXPECT_FALSE(backend.window_state("main"));

  std::string blocked = temp / "a-file";
  ASSERT_TRUE(os::write_file(blocked, ""));
  auto failing = std::make_unique<webview::headless::HeadlessBackend>(
      webview::headless::HeadlessOptions{.app_data_dir = blocked + "/app.orvane.desktop"});
  webview::headless::HeadlessBackend& failing_backend = *failing;
  Program failing_program(quiet_parts());
  webview::AppBuilder builder = program_builder(failing_program);
  webview::App failed = builder.build(testing::HeadlessApp::product_config(), std::move(failing)).value();
  EXPECT_EQ(builder.run(failed, program_run_handler(failing_program)), 1);
  EXPECT_NE(failing_backend.setup_failure().value_or("").find("(os error 20)"), std::string::npos);
  EXPECT_FALSE(failing_backend.window_state("main"));
}

// An installation killed between its two renames (where the file system cannot exchange)
// left no bundle at its path; the next start puts one back and clears every update leftover.
TEST(Setup, FinishesAnInterruptedInstallationAndClearsTheStaging) {
  testing::TempDir temp;
  std::string data = temp / "share/app.orvane.desktop";
  std::string bundle = temp / "apps/Orvane.app";
  std::string check = data + "/update-staging/check-00000000000000ff";
  testing::make_bundle(check + "/unpacked/Orvane.app", "app.orvane.desktop", "0.2.5", "new");
  testing::make_bundle(check + "/previous.app", "app.orvane.desktop", "0.2.4", "old");
  ASSERT_TRUE(os::write_file(check + "/swap-target", bundle));
  ASSERT_TRUE(os::create_dir_all(data + "/update-staging/check-0000000000000100/unpacked"));
  ASSERT_TRUE(os::create_dir_all(temp / "apps"));

  ProgramOnHeadless program(data);
  ASSERT_TRUE(program.backend().recorder().wait_for_count(Action::create_tray, 1, kBound));
  EXPECT_EQ(os::read_file(bundle + "/Contents/MacOS/orvane").value_or("<none>"), "new");
  EXPECT_FALSE(os::entry_exists(data + "/update-staging"));
}

TEST(Setup, CreatesAMissingDataFolderWithItsParents) {
  testing::TempDir temp;
  std::string data = temp / "a/b/app.orvane.desktop";
  ProgramOnHeadless program(data);
  ASSERT_TRUE(program.backend().recorder().wait_for_count(Action::create_tray, 1, kBound));
  EXPECT_EQ(os::permissions_of(data).value(), 0700u);
}

TEST(Setup, FailsWithTheSystemErrorWhenAPlainFileStandsInTheFoldersPlace) {
  testing::TempDir temp;
  std::string data = temp / "app.orvane.desktop";
  ASSERT_TRUE(os::write_file(data, "not a folder"));
  ProgramOnHeadless program(data);
  auto code = program.wait_for_end();
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_EQ(program.backend().setup_failure(), "File exists (os error 17)");
  EXPECT_TRUE(program.backend().recorder().records_of(Action::create_window).empty());
  EXPECT_TRUE(program.backend().recorder().records_of(Action::create_tray).empty());
}

// An install that the package manager updates is built without the self-updater: its
// menu offers no check.
TEST(Setup, BuildsTheTrayMenuInOrder) {
  struct Expected {
    std::string id, text;
    bool enabled, separator;
  };
  const Expected open{"open", "Open Orvane", true, false}, check{"check", "Check for updates", true, false},
      version{"update", "Orvane 0.2.4", false, false}, separator{"", "", true, true},
      quit{"quit", "Quit Orvane", true, false};
  const std::pair<bool, std::vector<Expected>> cases[] = {
      {true, {open, check, version, separator, quit}},
      {false, {open, version, separator, quit}},
  };
  for (const auto& [self_update, expected] : cases) {
    SCOPED_TRACE(self_update ? "updates itself" : "updated by the package manager");
    testing::TempDir temp;
    ProgramOnHeadless program(temp / "data", quiet_parts(self_update));
    ASSERT_TRUE(program.backend().recorder().wait_for_count(Action::create_tray, 1, kBound));
    auto tray = program.backend().tray_state();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip, "Orvane");
    ASSERT_EQ(tray->menu.size(), expected.size());
    for (size_t i = 0; i < tray->menu.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(tray->menu[i].separator, expected[i].separator);
      if (expected[i].separator) continue;
      EXPECT_EQ(tray->menu[i].id, expected[i].id);
      EXPECT_EQ(tray->menu[i].text, expected[i].text);
      EXPECT_EQ(tray->menu[i].enabled, expected[i].enabled);
    }
  }
}

TEST(Shell, ClosingHidesTheWindowAndTheTrayShowsItAgain) {
  testing::TempDir temp;
  ProgramOnHeadless program(temp / "data");
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 1, kBound, "main")) << "shown by its own load";

  ASSERT_TRUE(backend.request_close("main"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::hide, 1, kBound, "main"));
  ASSERT_TRUE(backend.window_state("main")) << "a close request must never destroy the window";
  EXPECT_FALSE(backend.window_state("main")->visible);

  ASSERT_TRUE(backend.minimize("main"));
  ASSERT_TRUE(backend.choose_menu_item("open"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 2, kBound, "main"));
  auto state = backend.window_state("main");
  EXPECT_TRUE(state->visible);
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->focused);
}

TEST(Shell, ShowsTheWindowOnASecondLaunchAndALeftClickButNotARightClick) {
  testing::TempDir temp;
  ProgramOnHeadless program(temp / "data");
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));
  // The launch screen's own finished load has shown the window once already.
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 1, kBound, "main"));

  ASSERT_TRUE(backend.send_tray_event({webview::TrayEvent::Kind::click, webview::TrayEvent::Button::right, true}));
  ASSERT_TRUE(backend.send_tray_event({webview::TrayEvent::Kind::enter}));
  ASSERT_TRUE(backend.send_tray_event({webview::TrayEvent::Kind::click, webview::TrayEvent::Button::left, false}));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 2, kBound, "main"));
  ASSERT_TRUE(backend.deliver_second_instance({"orvane", "/some/file.txt"}, "/"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 3, kBound, "main"));
  // Only the left click and the second launch showed the window again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(backend.recorder().records_of(Action::focus, "main").size(), 3u);
  EXPECT_EQ(backend.recorder().records_of(Action::navigate).size(), 0u) << "arguments open nothing";
}

TEST(Shell, TheUpdateEntryIsInertWhileDisabled) {
  testing::TempDir temp;
  std::string data = temp / "data";
  ProgramOnHeadless program(data);
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 1, kBound, "main")) << "shown by its own load";
  ASSERT_TRUE(backend.choose_menu_item("update"));
  ASSERT_TRUE(backend.choose_menu_item("open"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, 2, kBound, "main"));
  EXPECT_FALSE(os::exists(data + "/restart-requested"));
}

TEST(Shell, TheEnabledUpdateEntryWritesTheRestartRequest) {
  testing::TempDir temp;
  std::string data = temp / "data";
  ProgramOnHeadless program(data);
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));
  program.parts().updates->update_item().set_enabled(true);
  ASSERT_TRUE(backend.choose_menu_item("update"));
  ASSERT_TRUE(testing::wait_until([&] { return os::exists(data + "/restart-requested"); }, kBound));
  EXPECT_EQ(os::read_file(data + "/restart-requested").value(), "1");
}

TEST(Shell, OpenFromTheTrayTriesTheLocalHostOnceMoreAfterTheSupervisorGaveUp) {
  testing::TempDir temp;
  ProgramOnHeadless program(temp / "data");
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));
  localhost::LocalHost& local_host = program.parts().local_host;
  local_host.give_up();
  std::atomic<bool> retried = false;
  std::jthread supervisor([&](std::stop_token stop) { retried = local_host.wait_for_retry(stop); });

  ASSERT_TRUE(backend.choose_menu_item("open"));
  EXPECT_TRUE(testing::wait_until([&] { return retried.load(); }, kBound));
}

TEST(Shell, QuitEndsWithCodeZeroAndStopsTheLocalHostsGroup) {
  // The tray's quit, and the window's quit key, which asks for the same.
  const std::pair<const char*, std::function<bool(webview::headless::HeadlessBackend&)>> ways[] = {
      {"tray", [](webview::headless::HeadlessBackend& backend) { return backend.choose_menu_item("quit"); }},
      {"window's key", [](webview::headless::HeadlessBackend& backend) { return backend.request_quit("main"); }},
  };
  for (const auto& [way, quit] : ways) {
    SCOPED_TRACE(way);
    testing::TempDir temp;
    ProgramOnHeadless program(temp / "data");
    auto& backend = program.backend();
    ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));

    // A stand-in local host: a shell that leads its own group and has a child of its own.
    os::SpawnOptions options{.program = "/bin/sh", .args = {"-c", "sleep 300 & wait"}, .new_process_group = true};
    auto host = os::spawn(options);
    ASSERT_TRUE(host);
    program.parts().local_host.with_slot(
        [&](localhost::LocalHost::Slot& slot) { slot.process = localhost::LocalHostProcess{host->pid, {}}; });

    ASSERT_TRUE(quit(backend));
    EXPECT_EQ(program.wait_for_end(), 0);
    auto status = os::wait_for(host->pid);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_TRUE(testing::wait_until([&] { return !testing::process_group_alive(host->pid); }, kBound))
        << "the whole group ends";
  }
}

}  // namespace
}  // namespace orvane
