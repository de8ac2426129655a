// The user's quits asking the page first, and links of the app's scheme waiting for the
// product's page: the whole program on the headless backend, without its workers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "main/setup.h"
#include "os/files.h"
#include "shell/deep_links.h"
#include "shell/lifecycle.h"
#include "shell/update_menu_item.h"
#include "support/headless_app.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "webview/headless/headless_backend.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using webview::headless::Action;
// The limit for things that must happen. The shorter 300 ms and 200 ms waits below watch for
// things that must not happen, so a passing test spends them in full.
constexpr auto kBound = 10s;
const std::string kProductPage = "http://localhost:4000/desktop/onboarding";

// Launch arguments are given as a command line is, with the program's name first.
ProgramParts quiet_parts(std::vector<std::string> launch_arguments = {}) {
  ProgramParts parts;
  parts.start_workers = false;
  parts.updates.emplace(updater::UpdaterConfig{.running_version = "0.2.4"});
  parts.launch_arguments = std::move(launch_arguments);
  return parts;
}

// Puts the program's own builder and run-event handler on the headless backend, so the tests drive
// the real menu and link handling. In each test the temporary folder is declared first and
// therefore outlives the program that uses it.
class ProgramOnHeadless : public testing::HeadlessApp {
 public:
  explicit ProgramOnHeadless(const std::string& data_dir, ProgramParts parts = quiet_parts())
      : HeadlessApp(program_builder(parts), {.app_data_dir = data_dir}, shell::handle_run_event) {}
};

// The scripts run in window "main" that hand a link to the page.
std::vector<std::string> links_handed_over(const webview::headless::HeadlessBackend& backend) {
  // The record covers the whole run, across page changes, so the result only grows: the link test
  // expects sizes of 1, 2 and 3.
  std::vector<std::string> links;
  for (const auto& record : backend.recorder().records_of(Action::eval, "main")) {
    if (record.detail.find(shell::kLinkEvent) != std::string::npos) links.push_back(record.detail);
  }
  return links;
}

TEST(QuitQuestion, TheTraysQuitAndTheQuitKeyEndOnlyWhenThePageMayBeLeft) {
  testing::TempDir temp;
  ProgramOnHeadless program(temp / "data");
  auto& backend = program.backend();
  // The menu choices below need the tray, so the test waits until it has been created.
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));

  backend.answer_leave_questions(false);
  ASSERT_TRUE(backend.choose_menu_item("quit"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::ask_to_leave, 1, kBound, "main"));
  EXPECT_EQ(backend.recorder().records_of(Action::ask_to_leave).front().detail, "Quit Orvane?");
  // The quit key comes as the window's request; it asks the same question.
  webview::App app = program.app();
  // Posted to the application instead of being called from the test's thread, with the app handle
  // captured by value for when the task runs.
  ASSERT_TRUE(app.post([app] {
    webview::WindowEvent event{webview::WindowEvent::Kind::quit_requested};
    shell::handle_window_event(*app.window("main"), event);
  }));
  // Counts are totals since the start, so 2 means one question from the menu and one from the key.
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::ask_to_leave, 2, kBound, "main"));
  // This one wait covers both refusals, since neither the menu's quit nor the key's may end the
  // program.
  EXPECT_FALSE(program.wait_for_end(300ms)) << "the user chose to stay";

  backend.answer_leave_questions(true);
  ASSERT_TRUE(backend.choose_menu_item("quit"));
  EXPECT_EQ(program.wait_for_end(kBound), 0);
}

TEST(QuitQuestion, TheRestartIntoAnUpdateAsksFirst) {
  testing::TempDir temp;
  std::string data = temp / "data";
  ProgramOnHeadless program(data);
  auto& backend = program.backend();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::create_tray, 1, kBound));
  // The test enables the item itself, so no real update has to be found first.
  program.app().try_state<shell::UpdateMenuItem>()->item.set_enabled(true);

  backend.answer_leave_questions(false);
  ASSERT_TRUE(backend.choose_menu_item("update"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::ask_to_leave, 1, kBound, "main"));
  // The question is recorded before the effect of its answer can be seen. The pause gives a
  // wrongly started restart time to write its file, as checking at once could pass too early.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(os::exists(data + "/restart-requested")) << "the user chose to stay";

  backend.answer_leave_questions(true);
  ASSERT_TRUE(backend.choose_menu_item("update"));
  EXPECT_TRUE(testing::wait_until([&] { return os::exists(data + "/restart-requested"); }, kBound));
}

TEST(DeepLinks, LinksWaitForTheProductsPageAndReachItOnce) {
  testing::TempDir temp;
  const std::string first = "app.orvane.desktop://open/doc/42";
  // Two addresses are passed, but only the first uses the app's link scheme. The check for exactly
  // one link below also shows that the launch screen's own address is not handed over.
  ProgramOnHeadless program(temp / "data", quiet_parts({"orvane", first, "orvane://localhost/index.html"}));
  auto& backend = program.backend();
  webview::App app = program.app();
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::page_load_finished, 1, kBound, "main"));
  EXPECT_TRUE(links_handed_over(backend).empty()) << "the launch screen gets no link";

  app.window("main")->navigate(kProductPage);
  ASSERT_TRUE(testing::wait_until([&] { return links_handed_over(backend).size() == 1; }, kBound));
  EXPECT_EQ(links_handed_over(backend)[0], shell::link_event_script(first));

  // With the product's page shown, a second launch's link goes to it at once.
  const std::string second = "app.orvane.desktop://open/doc/7";
  ASSERT_TRUE(backend.deliver_second_instance({"orvane", second}, "/"));
  // Waiting for a size of exactly 2 also shows that the first link was not sent again.
  ASSERT_TRUE(testing::wait_until([&] { return links_handed_over(backend).size() == 2; }, kBound));
  EXPECT_EQ(links_handed_over(backend)[1], shell::link_event_script(second));

  // Back on the launch screen (the host stopped), a link waits for the product's page again.
  app.window("main")->navigate("orvane://localhost/index.html");
  // The three loads are the launch screen, the product's page and the launch screen again. Without
  // this wait the third link could arrive while the product's page still counts as shown.
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::page_load_finished, 3, kBound, "main"));
  const std::string third = "app.orvane.desktop://open/doc/9";
  // The window may have been focused before, so the count is taken first and one more is awaited.
  // That focus shows the second launch was handled, so an unchanged count of links means the third
  // is being held, not that it has yet to arrive.
  size_t shown = backend.recorder().records_of(Action::focus, "main").size();
  ASSERT_TRUE(backend.deliver_second_instance({"orvane", third}, "/"));
  ASSERT_TRUE(backend.recorder().wait_for_count(Action::focus, shown + 1, kBound, "main"));
  EXPECT_EQ(links_handed_over(backend).size(), 2u);
  app.window("main")->navigate(kProductPage);
  ASSERT_TRUE(testing::wait_until([&] { return links_handed_over(backend).size() == 3; }, kBound));
  EXPECT_EQ(links_handed_over(backend)[2], shell::link_event_script(third));
}

}  // namespace
}  // namespace orvane
