#pragma once
// Every download of the web context goes into the user's download folder: written under a
// name of its own, put in place under the suggested name or the next free one once it is
// complete, never over a file that is there, and removed when it fails. The user is told
// of each through the desktop's notifications, with a way to the file in its folder.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "webview/gtk/desktop_notifications.h"

namespace orvane::webview::gtk {

/// The user's download folder: the XDG user folder for downloads, or "Downloads" in the
/// home folder when none is set.
std::string user_download_folder();

class DownloadSaver {
 public:
  /// Takes over the downloads of `context` from now on, saving them into the folder
  /// `download_folder` gives at each download's start.
  DownloadSaver(WebKitWebContext* context, std::shared_ptr<DesktopNotifications> desktop,
                std::function<std::string()> download_folder = user_download_folder);
  DownloadSaver(const DownloadSaver&) = delete;
  DownloadSaver& operator=(const DownloadSaver&) = delete;
  /// Cancels the downloads still under way, quietly, and removes what they had written.
  ~DownloadSaver();

 private:
  struct Download;
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer state);
  static void on_failed(WebKitDownload* download, GError* error, gpointer state);
  static void on_finished(WebKitDownload* download, gpointer state);
  /// Puts a complete download in place, or removes what a failed one wrote, and tells the user.
  void conclude(Download& download);
  void forget(Download* download);
  /// Removes what downloads of an earlier run that was killed left in `folder`: the app runs
  /// once, so only the downloads under way here write there under our prefix.
  void clear_leftovers(const std::string& folder);

  WebKitWebContext* context_;
  std::shared_ptr<DesktopNotifications> desktop_;
  std::function<std::string()> download_folder_;
  std::set<Download*> running_;
  bool closing_ = false;
};

}  // namespace orvane::webview::gtk
