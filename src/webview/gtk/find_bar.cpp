/*
 * Ties a search strip laid over a page to that page's WebKit find controller. Typing, Enter, the
 * arrows and the shortcuts lead to search(), find_next() or find_previous(), which only ask the
 * controller; its answer comes back by signal to on_found or on_not_found, which write the label.
 * The field's text and the frame's visibility are themselves the state, with no second copy to
 * keep in step.
 */
#include "webview/gtk/find_bar.h"

namespace orvane::webview::gtk {

namespace {

// Stepping keeps the options of the search it continues, so wrapping around takes the next match
// after the last one back to the first.
constexpr guint kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  // A click leaves the keyboard focus where it was, so the user can go on typing in the field
  // between clicks.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  entry_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 22);
  status_ = gtk_label_new(nullptr);
  // Room for about 11 characters, enough for "No matches" (10) and "999 matches" (11), so the row
  // keeps its width as the count changes.
  gtk_label_set_width_chars(GTK_LABEL(status_), 11);
  gtk_style_context_add_class(gtk_widget_get_style_context(status_), "dim-label");
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match");
  GtkWidget* close = icon_button("window-close-symbolic", "Close");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  g_object_set(row, "margin", 6, nullptr);
  GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(arrows), "linked");
  gtk_container_add(GTK_CONTAINER(arrows), previous);
  gtk_container_add(GTK_CONTAINER(arrows), next);
  for (GtkWidget* part : {entry_, status_, arrows, close}) gtk_container_add(GTK_CONTAINER(row), part);

  // The toolkit's own look for a floating strip over content, in the theme's colours.
  bar_ = gtk_frame_new(nullptr);
  gtk_widget_set_name(bar_, "find-bar");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar_), "app-notification");
  gtk_widget_set_halign(bar_, GTK_ALIGN_END);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar_, 16);
  gtk_container_add(GTK_CONTAINER(bar_), row);
  // The contents are shown now and the frame is then left out of show_all, so showing the whole
  // window keeps the bar hidden and open() has only the frame to show.
  gtk_widget_show_all(row);
  gtk_widget_set_no_show_all(bar_, TRUE);

  g_signal_connect(entry_, "search-changed", G_CALLBACK(on_text_changed), this);
  g_signal_connect(entry_, "activate", G_CALLBACK(on_activate), this);
  // The swapped connection passes the bar as first argument, which is all these lambdas take; the
  // plus sign turns each into the function pointer that G_CALLBACK can cast.
  g_signal_connect_swapped(entry_, "next-match", G_CALLBACK(+[](FindBar* bar) { bar->find_next(); }), this);
  g_signal_connect_swapped(entry_, "previous-match", G_CALLBACK(+[](FindBar* bar) { bar->find_previous(); }), this);
  g_signal_connect_swapped(entry_, "stop-search", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);
  g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->find_next(); }), this);
  g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->find_previous(); }), this);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);
  g_signal_connect(bar_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(finder_, "found-text", G_CALLBACK(on_found), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
  // The controller belongs to the view, which may outlive this bar by a moment.
  g_signal_handlers_disconnect_by_data(finder_, this);
}

void FindBar::open() {
  // Shown before it asks for the focus, which a hidden field cannot take. The search runs again
  // because close() ended the last one.
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  search();
}

void FindBar::close() {
  // Without this check, closing a bar that is already hidden would pull the focus to the page.
  if (!is_open()) return;
  gtk_widget_hide(bar_);
  webkit_find_controller_search_finish(finder_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // An empty field starts no search, so no signal would replace the old count: the label is
  // cleared here.
  if (text[0] == '\0') {
    webkit_find_controller_search_finish(finder_);
    return say("");
  }
  // The highest limit there is, so that the count is not cut short. The label keeps its old text
  // until the answer arrives.
  webkit_find_controller_search(finder_, text, kFindOptions, G_MAXUINT);
}

void FindBar::find_next() {
  // The controller steps through the text it was last given, not the field's, so an emptied field
  // has to be caught here.
  if (gtk_entry_get_text(GTK_ENTRY(entry_))[0] != '\0') webkit_find_controller_search_next(finder_);
}

void FindBar::find_previous() {
  if (gtk_entry_get_text(GTK_ENTRY(entry_))[0] != '\0') webkit_find_controller_search_previous(finder_);
}

std::string FindBar::status() const { return gtk_label_get_text(GTK_LABEL(status_)); }

void FindBar::say(const std::string& text) { gtk_label_set_text(GTK_LABEL(status_), text.c_str()); }

void FindBar::on_text_changed(GtkSearchEntry*, gpointer self) { static_cast<FindBar*>(self)->search(); }

void FindBar::on_activate(GtkEntry*, gpointer self) { static_cast<FindBar*>(self)->find_next(); }

void FindBar::on_found(WebKitFindController*, guint count, gpointer self) {
  static_cast<FindBar*>(self)->say(count == 1 ? "1 match" : std::to_string(count) + " matches");
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) { static_cast<FindBar*>(self)->say("No matches"); }

gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // Escape on the bar's buttons too, not only in its text field.
  if (event->keyval == GDK_KEY_Escape) {
    bar->close();
    return TRUE;
  }
  // The text field takes Enter alone; Shift+Enter goes back, as in other find bars.
  bool enter =
      event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
  // The mask drops lock keys: Shift+Enter with Caps Lock on still matches, while Ctrl+Shift+Enter
  // does not and is passed on.
  if (!enter || (event->state & gtk_accelerator_get_default_mod_mask()) != GDK_SHIFT_MASK) return FALSE;
  bar->find_previous();
  return TRUE;
}

}  // namespace orvane::webview::gtk
