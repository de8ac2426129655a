#pragma once
// Runs the real GTK backend in this process and reads the page's state back through the
// page-to-native bridge: the page calls window.orvane.invoke("report:..."), and the command
// gate, which sees every call before anything is allowed, records it. Any number of harnesses
// may run one after another in one process.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webview/app.h"
#include "webview/gtk/make_gtk_backend.h"

namespace orvane::testing {

class PageHarness {
 public:
  /// Calls other than reports go to `gate`, by default one that refuses everything. The
  /// backend is made with `options`.
  explicit PageHarness(webview::AppConfig config, webview::CommandGate gate = {},
                       webview::gtk::GtkOptions options = {});

  /// Handles the windows' events (their close and quit requests) in the runs that follow.
  void on_window_event(std::function<void(const webview::Window&, webview::WindowEvent&)> handler);

  /// Builds the app, runs `setup` on the main thread when the loop is ready, runs `script` on
  /// a worker thread, then ends the loop. Gives the loop's exit code.
  int run(std::function<Status(webview::App)> setup, std::function<void(webview::App)> script);

  /// The text after "report:" of the first report that starts with `prefix`, waiting up to `limit`.
  std::optional<std::string> wait_for_report(const std::string& prefix, std::chrono::milliseconds limit);
  std::vector<std::string> reports();

  /// Waits until a page whose address starts with `prefix` has finished loading.
  bool wait_for_finished_load(const std::string& prefix, std::chrono::milliseconds limit);
  /// Waits until a load of a page whose address starts with `prefix` has started.
  bool wait_for_started_load(const std::string& prefix, std::chrono::milliseconds limit);
  /// Recorded by page-load handlers that call it.
  void note_load(webview::PageLoadEvent event, const std::string& url);
  /// From the launch screen, takes window "main" to `url` and waits until the page has loaded
  /// and the window is on screen, for tests that point at it. Call from the script's thread.
  bool open_page(const webview::App& app, const std::string& url, std::chrono::milliseconds limit);
  /// Clicks the page at (`x`, `y`) as a person does and waits until the element whose id is
  /// `element_id` has the focus. Call from the script's thread.
  bool click_into(const webview::App& app, int x, int y, const std::string& element_id,
                  std::chrono::milliseconds limit);
  /// Window "main" on the launch screen, free to go anywhere, with its loads recorded here.
  webview::WindowSpec launch_screen_window();

  /// A script that reports the value of the JavaScript expression `expression` as text.
  static std::string report_script(const std::string& name, const std::string& expression);

  /// Reads `expression` from window "main"'s page again and again until it gives `expected`
  /// or `limit` passes; gives the last value read. Call from the script's thread.
  std::optional<std::string> poll_page(const webview::App& app, const std::string& expression,
                                       const std::string& expected, std::chrono::milliseconds limit);
  /// The addresses of the pages that have finished loading, in order.
  std::vector<std::string> finished_loads();

  /// How many X windows of this process are on screen.
  static size_t visible_windows();

  /// Saves a picture of the whole screen under the build folder, for people to look at.
  static void save_screenshot(const std::string& name);

 private:
  bool wait_for_load(const std::vector<std::string>& loads, const std::string& prefix, std::chrono::milliseconds limit);

  webview::AppConfig config_;
  webview::gtk::GtkOptions options_;
  std::function<void(const webview::Window&, webview::WindowEvent&)> window_events_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
  std::vector<std::string> finished_loads_;
  std::vector<std::string> started_loads_;
  int polls_ = 0;
};

}  // namespace orvane::testing
