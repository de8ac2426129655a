// The page's context menu: what is kept of the engine's items and what is dropped, on menus
// built of the engine's own items, and on the menus a right click brings up in real WebKitGTK.
#include "webview/gtk/context_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <thread>

#include "manifest/manifest.h"
#include "os/files.h"
#include "page_harness.h"
#include "support/file_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "window_input.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::PageHarness;
// An upper limit, not a delay: the wait for the link's menu ends as soon as a label can be read.
constexpr auto kBound = 20s;
// Spent in full, since a menu that stays away gives no event to wait for. Cut too short, the check
// after it could run before an unwanted menu had time to appear, and pass.
constexpr auto kNothingHappens = 1500ms;
// Stands for a separator both in the lists given and in the lists read back, so that a whole menu
// can be compared as one plain vector.
constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// Builds a menu of the engine's items from `actions`, has it trimmed in place, and reads back what
// is left in the same notation, order included.
std::vector<WebKitContextMenuAction> trimmed(const std::vector<WebKitContextMenuAction>& actions, bool developer) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action : actions) {
    webkit_context_menu_append(menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                                          : webkit_context_menu_item_new_from_stock_action(action));
  }
  bool shown = webview::gtk::trim_context_menu(menu, developer);
  std::vector<WebKitContextMenuAction> left;
  // The list still belongs to the menu, so it is walked without being freed, and before the menu
  // is released. Only plain enum values are carried out of it.
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    left.push_back(webkit_context_menu_item_is_separator(entry) ? kSeparator
                                                                : webkit_context_menu_item_get_stock_action(entry));
  }
  g_object_unref(menu);
  // The answer must agree with the content: true exactly when an item remains. With only back,
  // forward, stop and reload going in, nothing is left and the answer must be false.
  EXPECT_EQ(shown, !left.empty());
  return left;
}

TEST(ContextMenu, KeepsEditingSpellingAndLinksAndDropsDeadEnds) {
  // Unlike gtk_init, this returns false when no display can be opened, so the test fails here
  // instead of the whole process ending.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  struct Case {
    const char* name;
    std::vector<WebKitContextMenuAction> menu;
    bool developer;
    std::vector<WebKitContextMenuAction> kept;
  };
  // Order and separators count in `kept`. In the case of the dropped groups four separators go in
  // and one comes out: the first goes with the back item, the two around reload become one, and
  // the last goes with the image item. The inspector's two cases differ in the flag: false drops
  // it, true keeps it.
  const Case cases[] = {
      {"the page's own: nothing left",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       false,
       {}},
      {"a link",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
      {"a misspelled word in a field",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"separators around dropped groups go",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW},
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"new windows of every kind",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD}},
      {"the inspector in an ordinary build",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"the inspector in a developers' build",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       true,
       {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimmed(c.menu, c.developer), c.kept);
  }
}

TEST(ContextMenu, ARightClickShowsOnlyWhatLeadsSomewhere) {
  testing::TempDir folder;
  testing::FileServer server(folder.path());
  // The link covers the top left 300x200 pixels and stays there, so 100,100 is on it and 600,400
  // is on the bare page.
  ASSERT_TRUE(os::write_file(folder / "page.html",
                             "<!doctype html><style>body{margin:0}a{position:fixed;left:0;top:0;width:300px;"
                             "height:200px;display:block;background:#eee}</style><a href=\"other.html\">a link</a>"));
  const std::string page = server.url("page.html");
  PageHarness harness(manifest::app_config({.version = ORVANE_TEST_VERSION}));
  harness.run(
      [&](webview::App app) { return app.create_window(harness.launch_screen_window()); },
      [&](webview::App app) {
        // A failed ASSERT in here returns from this callback only, not from the test's own body.
        ASSERT_TRUE(harness.open_page(app, page, kBound));

        // The page itself: back, forward, stop and reload were all there was, so no menu shows.
        ASSERT_TRUE(testing::point_at_page(600, 400));
        // Button 3 is the right one in X's numbering.
        ASSERT_TRUE(testing::click(3));
        std::this_thread::sleep_for(kNothingHappens);
        EXPECT_EQ(testing::context_menu_labels(app), std::vector<std::string>{});

        // A link: copied, opened here or saved, never opened in a window that is never made.
        ASSERT_TRUE(testing::point_at_page(100, 100));
        ASSERT_TRUE(testing::click(3));
        std::vector<std::string> labels;
        // The condition stores each reading in `labels`, so the checks below look at the very menu
        // that ended the wait.
        EXPECT_TRUE(testing::wait_until([&] { return !(labels = testing::context_menu_labels(app)).empty(); }, kBound));
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Copy Link Location"), labels.end())
            << ::testing::PrintToString(labels);
        // An empty list would pass this check too; the wait and the copy entry above show that a
        // real menu was read.
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "Open Link in New Window"), labels.end())
            << ::testing::PrintToString(labels);
        // Closes the menu, so that it is not still open when the callback returns.
        ASSERT_TRUE(testing::press({"Escape"}));
      });
}

}  // namespace
}  // namespace orvane
