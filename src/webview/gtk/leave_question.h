#pragma once
// Asks a page whether it may be left (its "beforeunload") and, when it wants to stay, asks
// the user in a native dialog.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "webview/types.h"

namespace orvane::webview::gtk {

class LeaveQuestionAsker {
 public:
  /// `bring_forward` shows and focuses the window before the user is asked.
  LeaveQuestionAsker(GtkWindow* window, WebKitWebView* view, std::function<void()> bring_forward);
  LeaveQuestionAsker(const LeaveQuestionAsker&) = delete;
  LeaveQuestionAsker& operator=(const LeaveQuestionAsker&) = delete;
  /// Closes an open question; its answers are not given, as the window is going.
  ~LeaveQuestionAsker();

  void ask(const LeaveQuestion& question, std::function<void(bool leave)> answer);

 private:
  static void on_close(WebKitWebView* view, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  static void on_dialog_destroyed(GtkWidget* dialog, gpointer self);
  void ask_user(WebKitScriptDialog* page_dialog);
  void close_user_question();
  void answer(bool leave);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void()> bring_forward_;
  LeaveQuestion question_;
  // The answers owed while a question is open; empty when none is.
  std::vector<std::function<void(bool)>> answers_;
  guint page_watch_ = 0;
  GtkWidget* user_dialog_ = nullptr;
  WebKitScriptDialog* page_dialog_ = nullptr;
};

}  // namespace orvane::webview::gtk
