// The backend contract on the real GTK backend: the page's calls are made by scripts in the
// page, and their outcomes come back as reports through the bridge itself.
#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

#include "base/json_writer.h"
#include "contract/backend_contract.h"
#include "manifest/manifest.h"
#include "webview/gtk/make_gtk_backend.h"
#include "webview/main_thread_call.h"

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// Learns a call's outcome through the command gate: call() runs a script that invokes "report:"
// plus the outcome, and the gate from config() stores that text and wakes the waiting call().
class GtkDriver final : public ContractDriver {
 public:
  std::unique_ptr<webview::Backend> make_backend() override { return webview::gtk::make_gtk_backend(0, nullptr); }
  webview::AppConfig config(webview::CommandGate gate) override {
    webview::AppConfig config = manifest::app_config({.version = ORVANE_TEST_VERSION});
    config.single_instance = false;
    // The gate captures this, so the driver must outlive whatever holds the config.
    config.command_gate = [this, gate](const std::string& label, const std::string& page,
                                       const std::string& command) -> Status {
      // Reports are taken out here, so the suite's own gate never sees them; "report:1:=ok" is
      // stored as "1:=ok".
      if (!command.starts_with("report:")) return gate(label, page, command);
      std::lock_guard lock(mutex_);
      reports_.push_back(command.substr(7));
      changed_.notify_all();
      // A report names no real command, so it is refused once stored; the script's final catch
      // swallows the rejection.
      return failure("reported");
    };
    return config;
  }
  std::optional<std::string> call(const webview::App& app, Channel channel, const std::string& command) override {
    Result<std::string> name = json::quote(command);
    if (!name) return std::nullopt;
    // The colon ends the number, so call 1 looks for "1:" and cannot match a report starting
    // "12:".
    const std::string id = std::to_string(++calls_) + ":";
    const std::string sent = channel == Channel::bridge
                                 ? "window.orvane.invoke(" + *name + ")"
                                 : "window.webkit.messageHandlers.orvane.postMessage(" + *name + ")";
    // A fulfilled call is reported as "=" and its value, a rejected one as "!" and its message.
    app.window("main")->eval("(" + sent +
                             ").then((value) => '=' + String(value), (error) => '!' + error.message)"
                             ".then((outcome) => window.orvane.invoke('report:" +
                             id + "' + outcome)).catch(() => {});");
    std::unique_lock lock(mutex_);
    std::optional<std::string> outcome;
    // The predicate is checked before waiting, so a report that came early still counts; after 20
    // seconds without one the result is nullopt.
    changed_.wait_for(lock, 20s, [&] {
      for (const std::string& report : reports_) {
        if (report.starts_with(id)) outcome = report.substr(id.size());
      }
      return outcome.has_value();
    });
    return outcome;
  }
  void press_close(const webview::App& app) override {
    webview::call_on_main_thread(app.backend(), [] {
      GList* windows = gtk_window_list_toplevels();
      for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(window);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && title != nullptr && std::string(title) == "Orvane") {
          // Asks for closing as the close button does, so the window's handler can still decline.
          gtk_window_close(window);
        }
      }
      // Only the list belongs to the caller, not the windows in it.
      g_list_free(windows);
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
  int calls_ = 0;
};

// The unary plus turns the lambda into a plain function pointer, the suite's parameter.
INSTANTIATE_TEST_SUITE_P(Gtk, BackendContract, ::testing::Values(+[]() -> std::unique_ptr<ContractDriver> {
                           return std::make_unique<GtkDriver>();
                         }));

}  // namespace
}  // namespace orvane::testing
