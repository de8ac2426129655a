#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "localhost/host_origin.h"
#include "localhost/local_host.h"
#include "localhost/supervisor.h"
#include "manifest/build_settings.h"
#include "os/guardian.h"
#include "shell/deep_links.h"
#include "shell/hand_off.h"
#include "shell/main_window.h"
#include "shell/update_flow.h"
#include "webview/app.h"

namespace orvane {

/// How setup wires the program together. The program makes it from the build's settings;
/// the system tests give shorter timings and stand-ins.
struct ProgramParts {
  localhost::SupervisorOptions supervisor;
  /// How long the supervisor's reports wait for the window.
  shell::WindowLookup window_lookup;
  /// Unset when the app does not update itself.
  std::optional<shell::UpdateSettings> updates;
  std::chrono::nanoseconds show_fallback_delay = std::chrono::seconds(8);
  /// Off in tests that drive every step themselves: setup then starts no worker.
  bool start_workers = true;
  /// The owner of the processes the app starts; setup starts one when none is given.
  std::shared_ptr<os::Guardian> guardian;
  /// The process's arguments, its name first: links of the application's scheme among them
  /// go to the product's page once it has loaded.
  std::vector<std::string> launch_arguments;

  static ProgramParts from_settings(const manifest::BuildSettings& settings);
};

/// Everything the running application keeps for its whole run, made once and handed down
/// by reference to what acts on it. It must outlive the application built on it: the
/// application's handlers and workers refer to it until its loop has ended.
struct Program {
  explicit Program(ProgramParts parts) : parts(std::move(parts)), local_host(this->parts.guardian) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const ProgramParts parts;
  /// The local host this run started last.
  localhost::LocalHost local_host;
  /// Where the window was last sent for the local host.
  localhost::HostOrigin host_origin;
  /// Links waiting for the product's page.
  shell::DeepLinks deep_links;
  /// The launch screen's look, chosen by the prepare step.
  std::optional<shell::LaunchMode> launch_look;
  /// The self-updater with the tray's update entry, made by setup when the app updates itself.
  std::optional<shell::UpdateFlow> updates;
};

/// Runs as soon as this process is the only instance, before the toolkit starts: the data
/// folder (0700, an interrupted installation finished, markers removed), the guardian, the
/// launch screen's look and the supervisor, which starts the local host.
Status prepare_application(const webview::App& app, Program& program);

/// Runs once when the event loop is ready: the main window, the links given at launch, the
/// update flow, the other workers (show fallback, background update check) and the tray.
/// Main thread only. Fails when the prepare step has not run.
Status setup_application(const webview::App& app, Program& program);

/// The application's handlers around both steps, as the program runs them, on `program`.
webview::AppBuilder program_builder(Program& program);

/// The handler of the event loop's run events, on `program`.
std::function<void(webview::App, webview::RunEvent)> program_run_handler(Program& program);

}  // namespace orvane
