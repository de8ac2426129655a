/*
 * Checks which program arguments count as links of the app's own scheme and how such a link is
 * handed to the page. Links are picked from the arguments first; a script then carries one as a
 * quoted string inside an event.
 */
#include "shell/deep_links.h"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(DeepLinks, OnlyArgumentsOfTheAppsSchemeAreLinks) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> links;
  };
  // The scheme matches in any letter case and comes out in lower case, while the rest keeps its
  // case: Open stays Open. It must match whole, so app.orvane.desktopx is a different scheme.
  const std::vector<Case> cases = {
      {{"orvane"}, {}},
      {{"app.orvane.desktop://open/doc/42"}, {}},  // the program's own name is not an argument
      {{"orvane", "app.orvane.desktop://open/doc/42"}, {"app.orvane.desktop://open/doc/42"}},
      {{"orvane", "APP.Orvane.Desktop://Open/doc/42?x=1#y"}, {"app.orvane.desktop://Open/doc/42?x=1#y"}},
      {{"orvane", "--flag", "/some/file.txt", "app.orvane.desktop:open"}, {"app.orvane.desktop:open"}},
      {{"orvane", "orvane://localhost/index.html", "https://example.com/", "app.orvane.desktopx://a"}, {}},
      {{"orvane", "app.orvane.desktop://open/" + std::string(kLongestLink, 'a')}, {}},
      {{"orvane", "app.orvane.desktop://a", "app.orvane.desktop://b"},
       {"app.orvane.desktop://a", "app.orvane.desktop://b"}},
  };
  for (const auto& c : cases) {
    // Every row has at least the program's name, so back() is defined; the cut keeps the over-long
    // link out of the trace.
    SCOPED_TRACE(c.args.back().substr(0, 60));
    EXPECT_EQ(links_in_arguments(c.args), c.links);
  }
}

TEST(DeepLinks, TheLinkReachesThePageAsDataOfAnEvent) {
  EXPECT_EQ(link_event_script("app.orvane.desktop://open/doc/%22);alert(1)//"),
            "window.dispatchEvent(new CustomEvent(\"orvane-desktop-link\", "
            "{detail: {url: \"app.orvane.desktop://open/doc/%22);alert(1)//\"}}));");
  // A raw quote would end the script's string early, so it and the backslash each gain a
  // backslash.
  EXPECT_EQ(link_event_script("app.orvane.desktop://a\"b\\c"),
            "window.dispatchEvent(new CustomEvent(\"orvane-desktop-link\", "
            "{detail: {url: \"app.orvane.desktop://a\\\"b\\\\c\"}}));");
}

}  // namespace
}  // namespace orvane::shell
