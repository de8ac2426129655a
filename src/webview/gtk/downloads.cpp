#include "webview/gtk/downloads.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/platform.h"
#include "os/spawn.h"
#include "webview/downloads.h"

namespace orvane::webview::gtk {

struct DownloadSaver::Download {
  DownloadSaver* saver;
  WebKitDownload* download;
  std::string folder;
  std::string name;
  // Where the engine writes it until it is complete; empty until chosen.
  std::string in_progress;
  bool failed = false;
  std::string reason;
};

namespace {

constexpr const char* kShowInFolder = "show-in-folder";

std::string take_message(GError* error) { return error != nullptr ? error->message : "unknown error"; }

// The name the download would have had, for telling of one that failed before it had any.
std::string name_from_request(WebKitDownload* download) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  std::string_view path = uri != nullptr ? uri : "";
  path = path.substr(0, path.find_first_of("?#"));
  return safe_download_name(path);
}

void open_folder(const std::string& folder) {
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  os::ToolCall call = os::running_platform().open_external(uri);
  g_free(uri);
  os::SpawnOptions options;
  options.program = std::move(call.program);
  options.args = std::move(call.args);
  if (Status started = os::spawn_detached(options); !started) {
    std::fprintf(stderr, "Orvane: could not start %s: %s\n", options.program.c_str(), started.error().text().c_str());
  }
}

// Shows the file selected in its folder through the desktop's file manager, or opens the
// folder with the user's opener where no file manager answers on the bus.
void show_in_folder(const std::string& path) {
  GApplication* application = g_application_get_default();
  GDBusConnection* bus = application != nullptr ? g_application_get_dbus_connection(application) : nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (bus == nullptr || uri == nullptr) {
    g_free(uri);
    return open_folder(os::parent_path(path));
  }
  const gchar* uris[] = {uri, nullptr};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer folder) {
        std::unique_ptr<std::string> parent(static_cast<std::string*>(folder));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer != nullptr) return g_variant_unref(answer);
        g_clear_error(&error);
        open_folder(*parent);
      },
      new std::string(os::parent_path(path)));
  g_free(uri);
}

// A download the engine calls finished that is not whole on disk: what the server promised
// did not all come, or not all that came was written.
std::optional<std::string> incomplete(WebKitDownload* download, const std::string& written_file) {
  guint64 received = webkit_download_get_received_data_length(download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 promised = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  if (promised != 0 && received < promised) {
    return "the download ended after " + std::to_string(received) + " of " + std::to_string(promised) + " bytes";
  }
  Result<uint64_t> written = os::entry_size(written_file);
  if (!written) return written.error().text();
  if (*written < received) {
    return "only " + std::to_string(*written) + " of " + std::to_string(received) + " bytes reached the disk";
  }
  return std::nullopt;
}

}  // namespace

std::string user_download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && configured[0] == '/') return configured;
  return os::join_path(g_get_home_dir(), "Downloads");
}

DownloadSaver::DownloadSaver(WebKitWebContext* context, std::shared_ptr<DesktopNotifications> desktop,
                             std::function<std::string()> download_folder)
    : context_(context), desktop_(std::move(desktop)), download_folder_(std::move(download_folder)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

DownloadSaver::~DownloadSaver() {
  g_signal_handlers_disconnect_by_data(context_, this);
  closing_ = true;
  // A cancelled download ends at once, through its handlers, and leaves the set; one that
  // does not is let go of here all the same.
  for (Download* download : std::vector<Download*>(running_.begin(), running_.end())) {
    webkit_download_cancel(download->download);
  }
  for (Download* download : std::vector<Download*>(running_.begin(), running_.end())) {
    download->failed = true;
    conclude(*download);
    forget(download);
  }
}

void DownloadSaver::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* saver = static_cast<DownloadSaver*>(self);
  auto* state = new Download{.saver = saver, .download = WEBKIT_DOWNLOAD(g_object_ref(download))};
  saver->running_.insert(state);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

gboolean DownloadSaver::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<Download*>(data);
  state->name = safe_download_name(suggested != nullptr ? suggested : "");
  state->folder = state->saver->download_folder_();
  // The engine is never given the user's file or its name: it writes a file of its own,
  // which no one else's name can be, and which it may remove when the download fails.
  Result<std::string> in_progress = [&]() -> Result<std::string> {
    TRY(os::create_dir_all(state->folder));
    state->saver->clear_leftovers(state->folder);
    return os::unique_path(download_in_progress_prefix(state->folder));
  }();
  if (!in_progress) {
    state->failed = true;
    state->reason = "the folder " + state->folder + " cannot take it: " + in_progress.error().text();
    webkit_download_cancel(download);
    return TRUE;
  }
  state->in_progress = *in_progress;
  webkit_download_set_allow_overwrite(download, FALSE);
  // A path in this version of the interface; the older one took a URI.
  webkit_download_set_destination(download, state->in_progress.c_str());
  return TRUE;
}

void DownloadSaver::clear_leftovers(const std::string& folder) {
  const std::string prefix = download_in_progress_prefix(folder);
  for (const std::string& name : os::list_dir(folder).value_or(std::vector<std::string>{})) {
    std::string path = os::join_path(folder, name);
    // The engine writes beside the name it was given, under that name and a suffix.
    bool under_way = std::any_of(running_.begin(), running_.end(), [&](const Download* download) {
      return !download->in_progress.empty() && path.starts_with(download->in_progress);
    });
    if (path.starts_with(prefix) && !under_way) (void)os::remove_entry_if_present(path);
  }
}

void DownloadSaver::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* state = static_cast<Download*>(data);
  // A reason of our own, given before we cancelled it, is the one the user reads.
  if (state->failed) return;
  state->failed = true;
  state->reason = take_message(error);
}

void DownloadSaver::on_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<Download*>(data);
  DownloadSaver* saver = state->saver;
  saver->conclude(*state);
  saver->forget(state);
}

void DownloadSaver::conclude(Download& download) {
  if (!download.failed) {
    if (std::optional<std::string> reason = incomplete(download.download, download.in_progress)) {
      download.failed = true;
      download.reason = *reason;
    }
  }
  if (!download.failed) {
    Result<std::string> placed = place_download(download.in_progress, download.folder, download.name);
    if (placed) {
      std::string path = *placed;
      desktop_->show(download_finished_title(os::file_name(path)), "Saved in " + download.folder,
                     {{kShowInFolder, "Show in Folder"}}, [path](const std::string&) { show_in_folder(path); });
      return;
    }
    download.failed = true;
    download.reason = placed.error().text();
  }
  if (!download.in_progress.empty()) {
    (void)os::remove_entry_if_present(download.in_progress);
    // The engine's own partial file beside it, should it have left one.
    (void)os::remove_entry_if_present(download.in_progress + ".wkdownload");
  }
  if (closing_) return;
  std::string name = download.name.empty() ? name_from_request(download.download) : download.name;
  desktop_->show(download_failed_title(name), download.reason, {}, nullptr);
}

void DownloadSaver::forget(Download* download) {
  running_.erase(download);
  g_signal_handlers_disconnect_by_data(download->download, download);
  g_object_unref(download->download);
  delete download;
}

}  // namespace orvane::webview::gtk
