/*
 * Runs check_command over each pairing of a window and page with a command, and compares the
 * outcome with a table of grants. The main window on the app's own page gets the full base list,
 * while a plain http page on the local machine gets only the two drag commands. The remaining
 * windows and pages get nothing, and each refusal must name the command in its text.
 */
#include "manifest/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::manifest {
namespace {

struct Case {
  std::string window;
  std::string page;
  // Commands from the shared list that are missing here must be refused, so an empty list means
  // that the page may call none of them.
  std::vector<std::string> allowed;
};

TEST(Permissions, GrantsByWindowPageAndCommand) {
  // create_window, close and the empty name are in no grant list, so they must be refused even to
  // the app's own page.
  const std::vector<std::string> commands = {"start_dragging", "toggle_maximize", "window_title", "is_maximized",
                                             "app_version",    "create_window",   "close",        ""};
  const std::vector<std::string> base = {"start_dragging", "toggle_maximize", "window_title", "is_maximized",
                                         "app_version"};
  const std::vector<std::string> drag = {"start_dragging", "toggle_maximize"};
  const std::vector<Case> cases = {
      {"main", "orvane://localhost/index.html?warm", base},
      {"main", "orvane://localhost/", base},
      {"main", "http://localhost:4123/desktop/onboarding", drag},
      {"main", "http://localhost/", drag},
      {"main", "http://127.0.0.1:1/", drag},
      {"main", "http://2130706433:8080/", drag},
      {"main", "http://LOCALHOST:3000/x", drag},
      {"main", "https://localhost/", {}},
      {"main", "https://localhost:8443/", {}},
      {"main", "https://127.0.0.1:3000/", {}},
      {"main", "ws://localhost:3000/", {}},
      {"main", "http://[::1]:3000/", {}},
      {"main", "http://example.com/", {}},
      {"main", "http://sub.localhost:3000/", {}},
      {"main", "http://127.0.0.2:3000/", {}},
      {"main", "orvane://example.com/index.html", {}},
      {"main", "orvane://localhost:8080/index.html", {}},
      {"main", "about:blank", {}},
      {"main", "data:text/html,x", {}},
      {"main", "", {}},
      {"main", "not a url", {}},
      {"other", "orvane://localhost/index.html", {}},
      {"other", "http://localhost:3000/", {}},
      {"Main", "orvane://localhost/index.html", {}},
  };
  for (const Case& c : cases) {
    for (const std::string& command : commands) {
      SCOPED_TRACE("window " + c.window + ", page " + c.page + ", command " + command);
      Status status = check_command(c.window, c.page, command);
      bool expected = std::find(c.allowed.begin(), c.allowed.end(), command) != c.allowed.end();
      if (expected) {
        EXPECT_TRUE(status) << status.error().text();
      } else {
        // An assertion that stops the test, because the next line reads an error that exists only
        // on a refusal.
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text(), "Command " + command + " not allowed by ACL");
      }
    }
  }
}

}  // namespace
}  // namespace orvane::manifest
