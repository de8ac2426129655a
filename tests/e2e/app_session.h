#pragma once
// One user's session with the real app: a copy of a built bundle, a data folder of its own
// (XDG_DATA_HOME in a temporary folder), a private session bus and accessibility bus, and the
// shared X display.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane::testing {

/// How long the app may take to reach the product's interface, and any other step.
inline constexpr std::chrono::seconds kStartBound{60};
inline constexpr std::chrono::seconds kStepBound{20};
/// The request that shows the window has reached the local host's interface.
inline constexpr const char* kOnboardingRequest = "GET /desktop/onboarding";

class AppSession {
 public:
  /// Copies the bundle at `built_bundle` into a temporary folder.
  explicit AppSession(const std::string& built_bundle = ORVANE_E2E_BUNDLE);

  std::string bundle() const { return temp_ / "Orvane.app"; }
  std::string executable() const { return bundle() + "/Contents/MacOS/orvane"; }
  std::string resources() const { return bundle() + "/Contents/Resources"; }
  std::string data_dir() const { return temp_ / "share/app.orvane.desktop"; }
  std::string temp_path(const std::string& name) const { return temp_ / name; }
  /// Sets a variable of the environment the app starts with, replacing an earlier value.
  void set_env(const std::string& name, const std::string& value);
  /// The environment the app starts with: this session's buses and folders.
  const Env& env() const { return env_; }

  /// Starts the bundle's executable (another copy runs as a second launch).
  RunningProcess& start();
  /// Starts `program` with `args` in this session, as a launcher of an installed copy is started.
  RunningProcess& start(const std::string& program, std::vector<std::string> args = {});
  /// Starts the bundle's executable with its standard error stream written to `file`.
  RunningProcess& start_writing_errors_to(const std::string& file);
  RunningProcess& app() { return *processes_.front(); }

  /// Lines of daemon.log that contain `text`.
  size_t daemon_log_count(const std::string& text) const;
  /// Waits until "daemon.log" holds `text` on `count` lines. When it gives up it prints the
  /// data folder's logs and entries, so a failure says where the start stopped.
  bool wait_for_daemon_log(const std::string& text, size_t count, std::chrono::milliseconds limit) const;

  /// The X windows of a process that are mapped (visible).
  std::vector<std::string> visible_windows(pid_t pid) const;
  /// Sends the window manager's close request (WM_DELETE_WINDOW) to the app's window.
  bool request_close(pid_t pid) const;

  /// Calls a method of the tray's menu over D-Bus; gives gdbus's output.
  ToolRun tray_menu_call(const std::string& method, std::vector<std::string> args) const;
  /// Clicks a tray entry by its label, as the tray host does.
  bool click_tray_entry(const std::string& label) const;

  /// Waits until the page in the window of the app started last shows a text holding every one of `parts`,
  /// read through the accessibility bus; on failure the texts last seen are in the result.
  ToolRun wait_for_page_text(const std::vector<std::string>& parts, std::chrono::milliseconds limit) const;

  /// The same for the window of process `pid`.
  ToolRun wait_for_page_text(pid_t pid, const std::vector<std::string>& parts, std::chrono::milliseconds limit) const;
  /// Types `text` into the first text field of the page of process `pid`, as a person does.
  bool type_into_page(pid_t pid, const std::string& text) const;
  /// Presses `button` in the dialog of process `pid` that says `dialog_text`, once there is one.
  bool press_dialog_button(pid_t pid, const std::string& dialog_text, const std::string& button) const;
  /// Activates the page's links and buttons named `names`, one right after the other, through
  /// the accessibility bus, once all of them are there.
  ToolRun activate_on_page(const std::vector<std::string>& names, std::chrono::milliseconds limit) const;

  /// True while the local host of this session runs.
  bool local_host_running() const;
  void save_screenshot(const std::string& name) const;

 private:
  /// Runs a script of tests/e2e on the page of the app started last: PID SECONDS WORDS...
  ToolRun run_page_script(const std::string& script, const std::vector<std::string>& words,
                          std::chrono::milliseconds limit) const;

  TempDir temp_;
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<PrivateBus> accessibility_bus_;
  Env env_;
  std::vector<std::unique_ptr<RunningProcess>> processes_;
};

/// Sends SIGTERM to `app` and asserts that it ends within a step's bound.
void quit(RunningProcess& app);

/// The dbusmenu layout as "id|label|enabled|type" lines, top-level entries in order.
std::vector<std::string> tray_entries(const std::string& layout_output);

}  // namespace orvane::testing
