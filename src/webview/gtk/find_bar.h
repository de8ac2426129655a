#pragma once
// The find bar over the page: the text to find, how many matches the page holds, the next
// and the previous match, and a way out.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace orvane::webview::gtk {

class FindBar {
 public:
  /// Builds the bar, hidden, for the page in `view`; `widget()` goes over the page.
  explicit FindBar(WebKitWebView* view);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  ~FindBar();

  GtkWidget* widget() const { return bar_; }
  /// Shows the bar with its text selected for typing over, and finds that text again.
  void open();
  /// Hides the bar, clears the page's highlights and gives the page the keys again.
  void close();
  bool is_open() const;
  void find_next();
  void find_previous();
  /// What the bar says of the matches, such as "3 matches" or "No matches".
  std::string status() const;

 private:
  static void on_text_changed(GtkSearchEntry* entry, gpointer self);
  static void on_activate(GtkEntry* entry, gpointer self);
  static void on_found(WebKitFindController* finder, guint count, gpointer self);
  static void on_not_found(WebKitFindController* finder, gpointer self);
  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  void search();
  void say(const std::string& text);

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* status_;
};

}  // namespace orvane::webview::gtk
