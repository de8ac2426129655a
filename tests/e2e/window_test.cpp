// The real app's window as a person meets it: its title bar under a light and a dark
// theme, its start free of the toolkit's critical warnings, and its close and quit keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::run_tool;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;

std::string screenshots() {
  std::string folder = std::string(ORVANE_TEST_BINARY_DIR) + "/screenshots";
  (void)os::create_dir_all(folder);
  return folder;
}

// A number ImageMagick computes over `image`.
double measure(const std::string& image, std::vector<std::string> operations, const std::string& format) {
  std::vector<std::string> args{image};
  args.insert(args.end(), operations.begin(), operations.end());
  args.insert(args.end(), {"-format", format, "info:"});
  auto measured = run_tool("convert", args);
  return measured.succeeded() ? std::stod(measured.out) : -1;
}

void end_with_sigterm(testing::RunningProcess& app) {
  app.signal(SIGTERM);
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(Window, TitleBarLooksAlikeUnderLightAndDarkThemesAndAStartWarnsOfNothingCritical) {
  AppSession session;
  struct Theme {
    const char* name;
    const char* gtk_theme;
  };
  const Theme themes[] = {{"light", "Adwaita"}, {"dark", "Adwaita:dark"}};
  size_t starts = 0;
  for (const Theme& theme : themes) {
    SCOPED_TRACE(theme.name);
    session.set_env("GTK_THEME", theme.gtk_theme);
    const std::string errors = session.temp_path(std::string("stderr-") + theme.name);
    auto& app = session.start_writing_errors_to(errors);
    ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, ++starts, kStartBound));
    std::vector<std::string> windows;
    ASSERT_TRUE(wait_until([&] { return (windows = session.visible_windows(app.pid())).size() == 1; }, kBound));
    // The strip under the window's frame, which is the theme's and the window system's: the
    // title bar's colour and its three buttons.
    std::this_thread::sleep_for(1s);
    const std::string shot = screenshots() + "/title-bar-" + theme.name + ".png";
    ASSERT_TRUE(run_tool("import", {"-window", windows.front(), "-crop", "400x34+8+6", "+repage", shot}).succeeded());
    end_with_sigterm(app);

    auto written = os::read_file(errors);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->find("Gtk-CRITICAL"), std::string::npos) << *written;
    // The buttons are drawn in dark ink on the light strip: its darkest pixels are dark.
    EXPECT_LT(measure(shot, {"-colorspace", "gray"}, "%[fx:minima]"), 0.35);
  }
  // The two themes draw the same strip, pixel for pixel within a small tolerance.
  auto compared = run_tool("compare", {"-metric", "AE", "-fuzz", "12%", screenshots() + "/title-bar-light.png",
                                       screenshots() + "/title-bar-dark.png", "null:"});
  ASSERT_FALSE(compared.err.empty()) << "compare writes its count on the error stream";
  EXPECT_LT(std::stod(compared.err), 0.01 * 400 * 34) << "pixels that differ";
}

// The pointer rests on the window, where the display sends the keys.
bool press_in_window(const std::string& window, const std::string& chord) {
  return run_tool("xdotool", {"mousemove", "--window", window, "400", "400"}).succeeded() &&
         run_tool("xdotool", {"key", chord}).succeeded();
}

TEST(Window, CtrlWHidesTheWindowAsItsCloseButtonDoesAndCtrlQQuitsAsTheTraysQuitDoes) {
  AppSession session;
  auto& app = session.start();
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  // The window shows itself once the product's page has loaded: a close before that would
  // be undone by the load it did not wait for.
  ASSERT_TRUE(session.wait_for_page_text({"Welcome to Orvane"}, kStartBound).succeeded());
  std::vector<std::string> windows;
  ASSERT_TRUE(wait_until([&] { return (windows = session.visible_windows(app.pid())).size() == 1; }, kBound));

  ASSERT_TRUE(press_in_window(windows.front(), "ctrl+w"));
  EXPECT_TRUE(wait_until([&] { return session.visible_windows(app.pid()).empty(); }, kBound));
  EXPECT_FALSE(app.wait_for_exit(500ms)) << "closing the window must not end the app";
  EXPECT_TRUE(session.local_host_running());

  ASSERT_TRUE(session.click_tray_entry("Open Orvane"));
  ASSERT_TRUE(wait_until([&] { return (windows = session.visible_windows(app.pid())).size() == 1; }, kBound));
  ASSERT_TRUE(press_in_window(windows.front(), "ctrl+q"));
  auto status = app.wait_for_exit(kBound);
  ASSERT_TRUE(status) << "Ctrl+Q must end the app";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound)) << "the local host outlived the app";
}

}  // namespace
}  // namespace orvane
