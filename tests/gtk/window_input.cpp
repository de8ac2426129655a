/*
 * Plays a user at the process's own window and reads back what its widgets show. Input goes out
 * through child runs of xdotool, so a true result says that the tool succeeded, not that the page
 * has reacted. Widgets are read in lambdas handed to webview::call_on_main_thread, which fill
 * locals captured by reference and so rely on that call finishing before it returns. The click and
 * key functions name no window: point_at_page has to come first to put the pointer over ours.
 */
#include "window_input.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include "support/processes.h"
#include "webview/main_thread_call.h"

namespace orvane::testing {

namespace {

bool xdotool(std::vector<std::string> args) { return run_tool("xdotool", std::move(args)).succeeded(); }

// The first widget under `widget`, itself included and internal children too, that `match` takes.
GtkWidget* find_widget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
  if (match(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  // The callback is a plain C function pointer and its lambda can capture nothing, so the
  // predicate and the result travel through the data pointer.
  struct Search {
    const std::function<bool(GtkWidget*)>* match;
    GtkWidget* found = nullptr;
  } search{&match};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* search = static_cast<Search*>(data);
        // gtk_container_forall cannot be stopped early. Without this check a later sibling's null
        // would overwrite the match.
        if (search->found == nullptr) search->found = find_widget(child, *search->match);
      },
      &search);
  return search.found;
}

GtkWidget* find_in_toplevels(const std::function<bool(GtkWidget*)>& match) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = toplevels; item != nullptr && found == nullptr; item = item->next) {
    found = find_widget(GTK_WIDGET(item->data), match);
  }
  // Only the list is freed, as the widgets in it are not ours. The pointer returned carries no
  // reference, so it is for use within the same main-thread call.
  g_list_free(toplevels);
  return found;
}

GtkWidget* shown_menu() {
  // A menu can exist without being on screen, so being mapped is what counts.
  return find_in_toplevels([](GtkWidget* widget) { return GTK_IS_MENU(widget) && gtk_widget_get_mapped(widget); });
}

std::vector<GtkWidget*> menu_items(GtkWidget* menu) {
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (GTK_IS_MENU_ITEM(child->data) && !GTK_IS_SEPARATOR_MENU_ITEM(child->data)) {
      items.push_back(GTK_WIDGET(child->data));
    }
  }
  g_list_free(children);
  return items;
}

// The item's text as shown, without the underscores that mark its mnemonic.
std::string menu_item_label(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  std::string shown;
  for (const char* c = label != nullptr ? label : ""; *c != '\0'; ++c) {
    if (*c == '_' && gtk_menu_item_get_use_underline(GTK_MENU_ITEM(item))) {
      // An underscore gives way to the character after it: "_Copy" reads "Copy" and "a__b" reads
      // "a_b". One at the very end is dropped, and leaving here keeps the loop's own step from
      // passing the terminator.
      if (*++c == '\0') break;
    }
    shown += *c;
  }
  return shown;
}

}  // namespace

std::string our_window() {
  auto found = run_tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(::getpid())});
  // xdotool prints one window id a line and the first is taken. Without a newline find gives npos
  // and the whole output is returned, so no match stays empty.
  return found.out.substr(0, found.out.find('\n'));
}

bool point_at_page(int x, int y) {
  std::string window = our_window();
  if (window.empty()) return false;
  // The page fills the window below the title bar, whose height is what the window has
  // beyond the page's 600 pixels.
  auto geometry = run_tool("xdotool", {"getwindowgeometry", "--shell", window});
  size_t at = geometry.out.find("HEIGHT=");
  if (at == std::string::npos) return false;
  // A window 637 pixels high has a title bar of 37, so a `y` of 10 is sent as 47. stoi stops at
  // the end of the line.
  int title_bar = std::stoi(geometry.out.substr(at + 7)) - 600;
  return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(title_bar + y)});
}

bool click(int button, const std::vector<std::string>& held) {
  for (const auto& key : held) {
    if (!xdotool({"keydown", key})) return false;
  }
  bool clicked = xdotool({"click", std::to_string(button)});
  // The release stands before the && so that it runs even after a failed click. The other way
  // round, a key would stay down for all later input.
  for (const auto& key : held) clicked = xdotool({"keyup", key}) && clicked;
  return clicked;
}

bool press(const std::vector<std::string>& chords) {
  std::vector<std::string> args{"key", "--delay", "60"};
  args.insert(args.end(), chords.begin(), chords.end());
  return xdotool(args);
}

bool type_text(const std::string& text) { return xdotool({"type", "--delay", "60", text}); }

std::optional<FindBarState> find_bar_state(const webview::App& app) {
  std::optional<FindBarState> state;
  webview::call_on_main_thread(app.backend(), [&] {
    GtkWidget* bar =
        find_in_toplevels([](GtkWidget* widget) { return gtk_widget_get_name(widget) == std::string("find-bar"); });
    // No bar at all leaves the result empty, while a bar that exists but is not mapped gives a
    // state with `open` false.
    if (bar == nullptr) return;
    GtkWidget* label = find_widget(bar, [](GtkWidget* widget) { return GTK_IS_LABEL(widget); });
    state = FindBarState{gtk_widget_get_mapped(bar) != 0, label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : ""};
  });
  return state;
}

std::vector<std::string> context_menu_labels(const webview::App& app) {
  std::vector<std::string> labels;
  webview::call_on_main_thread(app.backend(), [&] {
    if (GtkWidget* menu = shown_menu()) {
      for (GtkWidget* item : menu_items(menu)) labels.push_back(menu_item_label(item));
    }
  });
  return labels;
}

bool choose_context_menu_item(const webview::App& app, const std::string& label) {
  bool chosen = false;
  webview::call_on_main_thread(app.backend(), [&] {
    GtkWidget* menu = shown_menu();
    if (menu == nullptr) return;
    for (GtkWidget* item : menu_items(menu)) {
      if (menu_item_label(item) != label) continue;
      // The label compared has its mnemonic marks removed, and the first match wins. TRUE also
      // closes the menu, so the loop is left at once and no item is touched afterwards.
      gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
      chosen = true;
      return;
    }
  });
  return chosen;
}

}  // namespace orvane::testing
