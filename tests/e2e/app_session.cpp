/*
 * Runs the app and its helper tools inside one isolated session. The constructor copies the
 * bundle, brings up the two buses and puts their addresses and the temporary folders into env_.
 * Every start and every Python helper that talks to the tray or a page is given that same env_,
 * which is how the helpers meet the app on its buses. Started processes stay in processes_ in
 * start order, and calls without a pid pick from its ends: the tray calls take the first, the page
 * calls the last. Both need a start beforehand, since the ends of an empty list are undefined.
 */
#include "app_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "os/files.h"

namespace orvane::testing {
namespace {

const std::string kScripts = std::string(ORVANE_TEST_SOURCE_DIR) + "/tests/e2e/";

// Empty lines are dropped, so "a\n\nb\n" gives two entries and empty output gives none;
// visible_windows relies on that to report no window.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

AppSession::AppSession(const std::string& built_bundle) {
  if (!run_tool("/bin/cp", {"-a", built_bundle, temp_ / "Orvane.app"}).succeeded()) {
    throw std::runtime_error("cannot copy " + built_bundle);
  }
  // Comes before the accessibility bus, whose environment below takes this bus's address.
  bus_ = std::make_unique<PrivateBus>();
  // The accessibility bus of the session's own, named to every client: the one the desktop
  // would start is found through the display, whose socket and root-window property every
  // session on the shared display overwrites, and the page text was then now and then read
  // from another session's bus, which never saw the page. Its address is chosen here, so
  // the registry it starts is told it too.
  const std::string accessibility_address = "unix:path=" + temp_ / "accessibility-bus";
  accessibility_bus_ = std::make_unique<PrivateBus>(
      "--config-file=/usr/share/defaults/at-spi2/accessibility.conf", accessibility_address,
      Env{{"AT_SPI_BUS_ADDRESS", accessibility_address}, {"DBUS_SESSION_BUS_ADDRESS", bus_->address()}});
  env_ = {{"XDG_DATA_HOME", temp_ / "share"},
          {"XDG_RUNTIME_DIR", temp_.path()},
          {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
          {"AT_SPI_BUS_ADDRESS", accessibility_address},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
          // Nothing listens there: an update check fails at once and stays on this machine.
          {"ORVANE_UPDATE_URL", "http://127.0.0.1:9/releases/latest.json"}};
}

// Call it before the start it is meant for. data_dir() does not follow a changed XDG_DATA_HOME, so
// after such a change the log helpers still look in the session's usual folder.
void AppSession::set_env(const std::string& name, const std::string& value) {
  std::erase_if(env_, [&](const auto& entry) { return entry.first == name; });
  env_.emplace_back(name, value);
}

RunningProcess& AppSession::start() { return start(executable()); }

RunningProcess& AppSession::start(const std::string& program, std::vector<std::string> args) {
  // Held by pointer so that the reference handed out stays valid when a later start grows the
  // vector; tests keep the first app's reference across a second launch.
  processes_.push_back(std::make_unique<RunningProcess>(program, std::move(args), env_));
  return *processes_.back();
}

RunningProcess& AppSession::start_writing_errors_to(const std::string& file) {
  // The shell gives its own process to the app, which is then the process started here.
  processes_.push_back(std::make_unique<RunningProcess>(
      "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", executable(), file}, env_));
  return *processes_.back();
}

size_t AppSession::daemon_log_count(const std::string& text) const {
  auto log = os::read_file(data_dir() + "/daemon.log");
  // Before the app has created its log, the count is simply zero and a waiting caller polls on.
  if (!log) return 0;
  size_t count = 0;
  for (const auto& line : lines_of(*log)) count += line.find(text) != std::string::npos;
  return count;
}

bool AppSession::wait_for_daemon_log(const std::string& text, size_t count, std::chrono::milliseconds limit) const {
  // More lines than asked for also pass. Lines of earlier starts count too, so a test waiting for
  // its second start asks for 2.
  if (wait_until([&] { return daemon_log_count(text) >= count; }, limit)) return true;
  std::string report =
      "no " + std::to_string(count) + " lines with \"" + text + "\" in daemon.log; the data folder holds:";
  for (const auto& entry : os::list_dir(data_dir()).value_or(std::vector<std::string>{})) report += " " + entry;
  for (const char* log : {"daemon.log", "updates.log", "host.json"}) {
    report += std::string("\n--- ") + log + "\n" + os::read_file(data_dir() + "/" + log).value_or("(none)");
  }
  std::fprintf(stderr, "%s\n", report.c_str());
  return false;
}

std::vector<std::string> AppSession::visible_windows(pid_t pid) const {
  // With --all a window must match both the pid and the name; by default xdotool accepts either.
  auto found =
      run_tool("xdotool", {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "Orvane"});
  return lines_of(found.out);
}

bool AppSession::request_close(pid_t pid) const {
  auto windows = visible_windows(pid);
  if (windows.empty()) return false;
  // Success means the request was sent, not that the window is gone; callers wait for that
  // separately.
  return run_tool("/usr/bin/python3", {kScripts + "close_window.py", windows.front()}).succeeded();
}

ToolRun AppSession::tray_menu_call(const std::string& method, std::vector<std::string> args) const {
  std::vector<std::string> all = {kScripts + "tray_menu.py", std::to_string(processes_.front()->pid()), method};
  all.insert(all.end(), args.begin(), args.end());
  return run_tool("/usr/bin/python3", all, env_);
}

bool AppSession::click_tray_entry(const std::string& label) const {
  return tray_menu_call("click", {label}).succeeded();
}

ToolRun AppSession::run_page_script(const std::string& script, const std::vector<std::string>& words,
                                    std::chrono::milliseconds limit) const {
  std::vector<std::string> all = {kScripts + script, std::to_string(processes_.back()->pid()),
                                  std::to_string(limit.count() / 1000.0)};
  all.insert(all.end(), words.begin(), words.end());
  return run_tool("/usr/bin/python3", all, env_);
}

ToolRun AppSession::wait_for_page_text(const std::vector<std::string>& parts, std::chrono::milliseconds limit) const {
  return run_page_script("page_text.py", parts, limit);
}

ToolRun AppSession::activate_on_page(const std::vector<std::string>& names, std::chrono::milliseconds limit) const {
  return run_page_script("page_action.py", names, limit);
}

// For an app that is not the one started last, such as the first after a second launch.
ToolRun AppSession::wait_for_page_text(pid_t pid, const std::vector<std::string>& parts,
                                       std::chrono::milliseconds limit) const {
  std::vector<std::string> all = {kScripts + "page_text.py", std::to_string(pid),
                                  std::to_string(limit.count() / 1000.0)};
  all.insert(all.end(), parts.begin(), parts.end());
  return run_tool("/usr/bin/python3", all, env_);
}

bool AppSession::type_into_page(pid_t pid, const std::string& text) const {
  const std::string seconds = std::to_string(kStepBound.count());
  return run_tool("/usr/bin/python3", {kScripts + "page_input.py", "type", std::to_string(pid), seconds, text}, env_)
      .succeeded();
}

bool AppSession::press_dialog_button(pid_t pid, const std::string& dialog_text, const std::string& button) const {
  const std::string seconds = std::to_string(kStepBound.count());
  return run_tool("/usr/bin/python3",
                  {kScripts + "page_input.py", "press", std::to_string(pid), seconds, dialog_text, button}, env_)
      .succeeded();
}

bool AppSession::local_host_running() const {
  // The path lies in this session's own temporary folder, so another session's host runs from a
  // different one.
  return process_running_with(data_dir() + "/runtime/app/apps/daemon/start.mjs");
}

void AppSession::save_screenshot(const std::string& name) const {
  std::string folder = std::string(ORVANE_TEST_BINARY_DIR) + "/screenshots";
  (void)os::create_dir_all(folder);
  // Captures the whole display, not one window. The result is ignored, so a failed capture fails
  // no test.
  run_tool("import", {"-window", "root", folder + "/" + name + ".png"});
}

std::vector<std::string> tray_entries(const std::string& layout_output) {
  std::vector<std::string> result;
  // Cuts the id: "4||enabled|separator" becomes "|enabled|separator". Without a '|', npos + 1
  // wraps to 0 and the whole line is kept.
  for (const auto& line : lines_of(layout_output)) result.push_back(line.substr(line.find('|') + 1));
  return result;
}

void quit(RunningProcess& app) {
  app.signal(SIGTERM);
  // A failed ASSERT leaves only this function, and the caller runs on. The exit status itself is
  // not checked here.
  ASSERT_TRUE(app.wait_for_exit(kStepBound));
}

}  // namespace orvane::testing
