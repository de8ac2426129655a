#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "localhost/supervisor.h"
#include "manifest/build_settings.h"
#include "os/guardian.h"
#include "shell/update_flow.h"
#include "webview/app.h"

namespace orvane {

/// How setup wires the program together. The program makes it from the build's settings;
/// the system tests give shorter timings and stand-ins.
struct ProgramParts {
  localhost::SupervisorOptions supervisor;
  /// Unset when the app does not update itself.
  std::optional<shell::UpdateFlow> updates;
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

/// Runs as soon as this process is the only instance, before the toolkit starts: the data
/// folder (0700, an interrupted installation finished, markers removed), the shared state,
/// the launch screen's look and the supervisor, which starts the local host.
Status prepare_application(const webview::App& app, const ProgramParts& parts);

/// Runs once when the event loop is ready: the main window, the links given at launch, the
/// other workers (show fallback, background update check) and the tray. Main thread only.
Status setup_application(const webview::App& app, const ProgramParts& parts);

/// The application's handlers around both steps, as the program runs them.
webview::AppBuilder program_builder(const ProgramParts& parts);

}  // namespace orvane
