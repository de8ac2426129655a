#pragma once
// The supervisor thread: provision, start and wait for the local host, then hand the window
// over to it or write the failure into the launch screen. It runs once per run.
#include <functional>
#include <string>

#include "base/result.h"
#include "localhost/hand_off.h"
#include "localhost/launch_plan.h"
#include "localhost/provisioning.h"
#include "localhost/readiness.h"
#include "os/executable.h"
#include "webview/app.h"

namespace orvane::localhost {

/// What tests vary; every default is the product's.
struct SupervisorOptions {
  /// The running executable's path, from which the resource folder is found when the
  /// shell's folder lacks "runtime-id.txt".
  std::function<Result<std::string>()> executable_path = os::current_executable_path;
  /// The build's version, handed to the local host.
  std::string app_version;
  SourceTree source_tree;
  ProvisioningTools tools;
  ReadinessTimings readiness;
  HandOffTimings hand_off;
};

/// Finds the resources, plans and launches the local host, and waits until it is ready.
/// Gives the hand-off address or the failure text for the launch screen.
Result<std::string> start_local_host(const webview::App& app, const std::string& data_dir,
                                     const SupervisorOptions& options, const std::stop_token& stop = {});

/// The supervisor worker's body: `start_local_host`, then `hand_off` with its outcome.
void supervise(const webview::App& app, const std::string& data_dir, const SupervisorOptions& options,
               const std::stop_token& stop = {});

}  // namespace orvane::localhost
