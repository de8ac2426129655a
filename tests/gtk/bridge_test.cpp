// The page-to-native bridge in real WebKitGTK with the program's own grants: what a page may
// call depends on the address it was loaded from, and refusals reach the page as errors.
#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/files.h"
#include "page_harness.h"
#include "support/file_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
constexpr auto kBound = 20s;

// Calls each command in turn from the page and reports "command=result" or "command!error".
std::string call_each(const std::vector<std::string>& commands) {
  std::string list;
  for (const auto& command : commands) list += (list.empty() ? "'" : ",'") + command + "'";
  return "(async () => { const results = [];"
         " for (const command of [" +
         list +
         "]) {"
         "   try { results.push(command + '=' + String(await window.orvane.invoke(command))); }"
         "   catch (error) { results.push(command + '!' + error.message); } }"
         " window.orvane.invoke('report:calls=' + results.join('|')).catch(() => {}); })();";
}

// Opens window "main" on `address` (the launch screen, or a page navigated to) and gives the
// outcome of calling `commands` from it.
std::optional<std::string> calls_from(const std::optional<std::string>& address,
                                      const std::vector<std::string>& commands) {
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}), manifest::check_command);
  std::optional<std::string> outcome;
  harness.run(
      [&](webview::App app) {
        webview::WindowSpec spec{
            .label = "main", .page = "index.html?warm", .title = "Orvane", .width = 800, .height = 600};
        spec.on_navigation = [](const std::string&) { return true; };
        spec.on_page_load = [&harness](const webview::Window&, webview::PageLoadEvent event, const std::string& url) {
          harness.note_load(event, url);
        };
        return app.create_window(spec);
      },
      [&](webview::App app) {
        if (!harness.wait_for_finished_load("orvane://localhost/", kBound)) return;
        std::string expected = "orvane://localhost/";
        if (address) {
          app.window("main")->navigate(*address);
          expected = *address;
        }
        if (!harness.wait_for_finished_load(expected, kBound)) return;
        app.window("main")->eval(call_each(commands));
        outcome = harness.wait_for_report("calls=", kBound);
      });
  return outcome;
}

TEST(PageBridge, TheLaunchScreenHasTheBaseGrant) {
  auto outcome = calls_from(std::nullopt, {"app_version", "window_title", "is_maximized", "close_window"});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome,
            "app_version=0.2.4|window_title=Orvane|is_maximized=false|"
            "close_window!Command close_window not allowed by ACL");
}

TEST(PageBridge, TheLocalHostsPagesMayOnlyActAsTheTitleBar) {
  testing::TempDir temp;
  ASSERT_TRUE(os::write_file(temp / "page.html", "<!doctype html><title>local</title><p>local host page</p>"));
  testing::FileServer server(temp.path());
  auto outcome = calls_from(server.url("page.html"), {"toggle_maximize", "window_title", "app_version"});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome,
            "toggle_maximize=undefined|window_title!Command window_title not allowed by ACL|"
            "app_version!Command app_version not allowed by ACL");
}

}  // namespace
}  // namespace orvane
