// Links of the app's own scheme, given to the real app at its first launch, at a later one,
// and by the desktop's opener through the installed desktop entry, each reach the page.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "app_session.h"
#include "os/files.h"

namespace orvane {
namespace {

using testing::AppSession;
using testing::kOnboardingRequest;
using testing::kStartBound;
using testing::wait_until;

constexpr auto kBound = testing::kStepBound;

std::string opened(const std::string& link) { return "Opened from a link: " + link; }

// The process whose executable is `path`, once one runs.
pid_t running_executable(const std::string& path) {
  pid_t found = 0;
  wait_until(
      [&] {
        for (const std::string& entry : os::list_dir("/proc").value_or(std::vector<std::string>{})) {
          if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
          if (os::canonical_path("/proc/" + entry + "/exe").value_or("") == path) found = std::stoi(entry);
        }
        return found != 0;
      },
      kBound);
  return found;
}

TEST(DeepLinks, ALinkAtTheFirstLaunchAndAtASecondOneReachesThePage) {
  AppSession session;
  const std::string first_link = "app.orvane.desktop://open/doc/42";
  auto& app = session.start(session.executable(), {first_link});
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  auto seen = session.wait_for_page_text(app.pid(), {opened(first_link)}, kBound);
  EXPECT_TRUE(seen.succeeded()) << seen.err;

  // Other arguments are passed over; the link among them is delivered.
  const std::string second_link = "app.orvane.desktop://open/doc/7?view=comments";
  auto& second = session.start(session.executable(), {"--unknown", second_link});
  ASSERT_TRUE(second.wait_for_exit(kBound)) << "the second launch hands over and ends";
  seen = session.wait_for_page_text(app.pid(), {opened(second_link)}, kBound);
  EXPECT_TRUE(seen.succeeded()) << seen.err;
  EXPECT_EQ(session.daemon_log_count(kOnboardingRequest), 1u) << "the page got the link without a reload";
  testing::quit(app);
}

TEST(DeepLinks, TheDesktopsOpenerStartsTheInstalledAppWithTheLink) {
  AppSession session;
  // The real install rules write the desktop entry with its scheme and its handler cache.
  const std::string prefix = session.temp_path("prefix");
  auto installed = testing::run_tool("cmake", {"--install", ORVANE_TEST_BINARY_DIR, "--prefix", prefix});
  ASSERT_TRUE(installed.succeeded()) << installed.err;
  EXPECT_NE(os::read_file(prefix + "/share/applications/mimeinfo.cache")
                .value_or("")
                .find("x-scheme-handler/app.orvane.desktop=app.orvane.desktop.desktop"),
            std::string::npos);

  // The opener of a desktop without a known environment looks the scheme's handler up in
  // the data folders' entries; no choice of the machine's own user comes into it.
  testing::Env env = session.env();
  env.emplace_back("XDG_DATA_DIRS", prefix + "/share:/usr/share");
  env.emplace_back("XDG_CONFIG_HOME", session.temp_path("config"));
  env.emplace_back("XDG_CURRENT_DESKTOP", "");
  const std::string link = "app.orvane.desktop://open/doc/99";
  testing::RunningProcess opener("/usr/bin/xdg-open", {link}, env);

  pid_t app = running_executable(prefix + "/lib/orvane/Orvane.app/Contents/MacOS/orvane");
  ASSERT_NE(app, 0) << "the opener did not start the installed app";
  ASSERT_TRUE(session.wait_for_daemon_log(kOnboardingRequest, 1, kStartBound));
  auto seen = session.wait_for_page_text(app, {opened(link)}, kBound);
  EXPECT_TRUE(seen.succeeded()) << seen.err;
  ::kill(app, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return !session.local_host_running(); }, kBound));
}

}  // namespace
}  // namespace orvane
