/*
 * Runs an app on the GTK backend and lets a test thread watch its pages from outside. The loop
 * holds the thread that calls run, while the test's script runs on a worker, so the script may
 * block in the wait functions. Pages answer by invoking "report:" commands, which the command gate
 * stores; page-load handlers store addresses through note_load. Both wake one condition variable,
 * and a single mutex guards the stored lists. Nothing is cleared between runs, so a wait can be
 * met by an entry recorded earlier.
 */
#include "page_harness.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "os/files.h"
#include "os/spawn.h"
#include "support/processes.h"
#include "webview/gtk/make_gtk_backend.h"
#include "window_input.h"

namespace orvane::testing {

PageHarness::PageHarness(webview::AppConfig config, webview::CommandGate gate, webview::gtk::GtkOptions options)
    : config_(std::move(config)), options_(std::move(options)) {
  config_.single_instance = false;
  // Replaces a gate already set in `config`; the caller's own belongs in `gate`. The lambda holds
  // `this`, so the harness must outlive the app that calls it.
  config_.command_gate = [this, gate](const std::string& label, const std::string& url,
                                      const std::string& command) -> Status {
    if (command.starts_with("report:")) {
      std::lock_guard lock(mutex_);
      // Drops the seven characters of "report:", so "report:ran=hashed" is kept as "ran=hashed".
      reports_.push_back(command.substr(7));
      changed_.notify_all();
    } else if (gate) {
      return gate(label, url, command);
    }
    // A recorded report is refused here too, so no command needs to exist for it; report_script
    // swallows the rejection.
    return failure("Command " + command + " not allowed by ACL");
  };
}

void PageHarness::on_window_event(std::function<void(const webview::Window&, webview::WindowEvent&)> handler) {
  window_events_ = std::move(handler);
}

int PageHarness::run(std::function<Status(webview::App)> setup, std::function<void(webview::App)> script) {
  webview::AppBuilder builder;
  if (window_events_) builder.on_window_event(window_events_);
  builder.setup([setup, script](webview::App app) -> Status {
    TRY(setup(app));
    // Starts after the test's setup has succeeded, since TRY returns early otherwise. The worker
    // holds a weak handle, so waiting to start does not keep the app alive.
    app.spawn_worker("page script", [weak = app.weak(), script](std::stop_token) {
      if (auto app = weak.lock()) {
        script(*app);
        // Reached even when a failed ASSERT returns early from the script, so the loop still ends.
        app->exit(0);
      }
    });
    return ok();
  });
  auto app = builder.build(config_, webview::gtk::make_gtk_backend(0, nullptr, options_));
  // Build failed: neither setup nor script has run.
  if (!app) return -1;
  return builder.run(*app, [](webview::App, webview::RunEvent) {});
}

std::optional<std::string> PageHarness::wait_for_report(const std::string& prefix, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // Scans from the oldest report, so one that arrived before the call counts, and the first of
  // several matches wins.
  changed_.wait_for(lock, limit, [&] {
    for (const auto& report : reports_) {
      if (report.starts_with(prefix)) {
        found = report.substr(prefix.size());
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<std::string> PageHarness::reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

void PageHarness::note_load(webview::PageLoadEvent event, const std::string& url) {
  std::lock_guard lock(mutex_);
  (event == webview::PageLoadEvent::finished ? finished_loads_ : started_loads_).push_back(url);
  changed_.notify_all();
}

webview::WindowSpec PageHarness::launch_screen_window() {
  webview::WindowSpec spec{.label = "main", .page = "index.html", .title = "Orvane", .width = 800, .height = 600};
  spec.on_navigation = [](const std::string&) { return true; };
  spec.on_page_load = [this](const webview::Window&, webview::PageLoadEvent event, const std::string& url) {
    note_load(event, url);
  };
  return spec;
}

// `loads` must refer to the member list itself: the predicate reads it again under the lock after
// each wake-up, and a copy would never grow.
bool PageHarness::wait_for_load(const std::vector<std::string>& loads, const std::string& prefix,
                                std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return std::any_of(loads.begin(), loads.end(), [&](const std::string& url) { return url.starts_with(prefix); });
  });
}

bool PageHarness::open_page(const webview::App& app, const std::string& url, std::chrono::milliseconds limit) {
  // Navigating before the launch screen has finished could mix its load with the one awaited
  // below.
  if (!wait_for_finished_load("orvane://localhost/", limit)) return false;
  app.window("main")->navigate(url);
  return wait_for_finished_load(url, limit) && wait_until([] { return !our_window().empty(); }, limit);
}

bool PageHarness::click_into(const webview::App& app, int x, int y, const std::string& element_id,
                             std::chrono::milliseconds limit) {
  return point_at_page(x, y) && click(1) &&
         poll_page(app, "document.activeElement.id", element_id, limit) == element_id;
}

bool PageHarness::wait_for_finished_load(const std::string& prefix, std::chrono::milliseconds limit) {
  return wait_for_load(finished_loads_, prefix, limit);
}

bool PageHarness::wait_for_started_load(const std::string& prefix, std::chrono::milliseconds limit) {
  return wait_for_load(started_loads_, prefix, limit);
}

// The expression runs inside then(), so an exception in it becomes a swallowed rejection and no
// report comes. With name "poll1" and expression "1+1" the page sends "report:poll1=2". `name`
// goes into a quoted string unescaped, so it must hold no quote.
std::string PageHarness::report_script(const std::string& name, const std::string& expression) {
  return "Promise.resolve().then(() => window.orvane.invoke('report:" + name + "=' + String(" + expression +
         "))).catch(() => {});";
}

std::optional<std::string> PageHarness::poll_page(const webview::App& app, const std::string& expression,
                                                  const std::string& expected, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::string> last;
  do {
    // A name of its own for each reading, so that it is never taken for an earlier one.
    std::string name = "poll" + std::to_string(++polls_) + "=";
    auto window = app.window("main");
    // report_script adds its own "=", so it is cut off here. In the prefix waited for it keeps
    // "poll1=" from matching "poll12=...".
    if (window) window->eval(report_script(name.substr(0, name.size() - 1), expression));
    auto value = wait_for_report(name, std::chrono::seconds(5));
    // A reading that brings no report leaves the earlier value in place, for the caller to see in
    // a failure message.
    if (value) last = value;
    if (last == expected) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return last;
}

std::vector<std::string> PageHarness::finished_loads() {
  std::lock_guard lock(mutex_);
  return finished_loads_;
}

size_t PageHarness::visible_windows() {
  auto found = run_tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(::getpid())});
  size_t count = 0;
  // xdotool prints one window id per line, so two lines of output count as 2, and no output as 0.
  for (char c : found.out) count += c == '\n';
  return count;
}

void PageHarness::save_screenshot(const std::string& name) {
  std::string folder = std::string(ORVANE_TEST_BINARY_DIR) + "/screenshots";
  (void)os::create_dir_all(folder);
  // The result is ignored: a picture that cannot be taken does not fail a test.
  os::SpawnOptions options{.program = "import", .args = {"-window", "root", folder + "/" + name + ".png"}};
  (void)os::run_and_wait(options);
}

}  // namespace orvane::testing
