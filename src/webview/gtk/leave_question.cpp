#include "webview/gtk/leave_question.h"

#include <utility>

namespace orvane::webview::gtk {

LeaveQuestionAsker::LeaveQuestionAsker(GtkWindow* window, WebKitWebView* view, std::function<void()> bring_forward)
    : window_(window), view_(view), bring_forward_(std::move(bring_forward)) {
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

LeaveQuestionAsker::~LeaveQuestionAsker() {
  g_signal_handlers_disconnect_by_data(view_, this);
  answers_.clear();
  close_user_question();
  if (page_watch_ != 0) g_source_remove(std::exchange(page_watch_, 0));
}

void LeaveQuestionAsker::ask(const LeaveQuestion& question, std::function<void(bool leave)> answer) {
  answers_.push_back(std::move(answer));
  if (answers_.size() > 1) return;
  question_ = question;
  // A page that does not answer (busy, or its process stuck) does not keep the user from
  // quitting: after the bound it is left.
  page_watch_ = g_timeout_add_once(
      static_cast<guint>(question_.page_limit.count()),
      [](gpointer self) {
        auto* asker = static_cast<LeaveQuestionAsker*>(self);
        asker->page_watch_ = 0;
        asker->answer(true);
      },
      this);
  // The engine runs the page's "beforeunload" and either says "close" (the page may go) or
  // brings its confirmation here as a script dialog.
  webkit_web_view_try_close(view_);
}

void LeaveQuestionAsker::on_close(WebKitWebView*, gpointer self) {
  // Also said when the page calls window.close(): nothing is asked then, and the window stays.
  static_cast<LeaveQuestionAsker*>(self)->answer(true);
}

gboolean LeaveQuestionAsker::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* asker = static_cast<LeaveQuestionAsker*>(self);
  // Other dialogs, and a "beforeunload" of a navigation, are the engine's own to show.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  if (asker->answers_.empty() || asker->page_dialog_ != nullptr) return FALSE;
  asker->ask_user(dialog);
  return TRUE;
}

void LeaveQuestionAsker::ask_user(WebKitScriptDialog* page_dialog) {
  // The page has answered; the user takes the time they need.
  if (page_watch_ != 0) g_source_remove(std::exchange(page_watch_, 0));
  page_dialog_ = webkit_script_dialog_ref(page_dialog);
  bring_forward_();
  GtkWidget* dialog =
      gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question_.text.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question_.detail.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), question_.stay_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), question_.leave_label.c_str(), GTK_RESPONSE_ACCEPT);
  // Staying loses nothing, so it is what Enter and Escape choose.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(dialog), question_.text.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
  // The window takes the dialog with it when the toolkit destroys the window first.
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), this);
  user_dialog_ = dialog;
  gtk_window_present(GTK_WINDOW(dialog));
}

void LeaveQuestionAsker::on_response(GtkDialog*, int response, gpointer self) {
  auto* asker = static_cast<LeaveQuestionAsker*>(self);
  bool leave = response == GTK_RESPONSE_ACCEPT;
  asker->answer(leave);
}

void LeaveQuestionAsker::on_dialog_destroyed(GtkWidget*, gpointer self) {
  static_cast<LeaveQuestionAsker*>(self)->user_dialog_ = nullptr;
}

void LeaveQuestionAsker::close_user_question() {
  if (user_dialog_ != nullptr) gtk_widget_destroy(std::exchange(user_dialog_, nullptr));
  if (page_dialog_ != nullptr) {
    WebKitScriptDialog* page_dialog = std::exchange(page_dialog_, nullptr);
    webkit_script_dialog_close(page_dialog);
    webkit_script_dialog_unref(page_dialog);
  }
}

void LeaveQuestionAsker::answer(bool leave) {
  if (answers_.empty()) return;
  if (page_watch_ != 0) g_source_remove(std::exchange(page_watch_, 0));
  // The page learns the choice too: it stays as it is, or goes without asking again.
  if (page_dialog_ != nullptr) webkit_script_dialog_confirm_set_confirmed(page_dialog_, leave);
  close_user_question();
  for (auto& owed : std::exchange(answers_, {})) owed(leave);
}

}  // namespace orvane::webview::gtk
