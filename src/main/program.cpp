#include "main/program.h"

#include <cstdio>
#include <utility>

#include "main/setup.h"
#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/executable.h"
#include "os/guardian.h"
#include "os/signals.h"
#include "shell/lifecycle.h"
#include "webview/app.h"

namespace orvane {

int run_program(const manifest::BuildSettings& settings, std::unique_ptr<webview::Backend> backend,
                std::vector<std::string> arguments) {
  os::ignore_broken_pipe();
  // Pin the path the app was started from before an update can move its bundle aside.
  (void)os::current_executable_path();

  // Forked before the toolkit starts its threads and maps its libraries, the guardian is a
  // small copy of the program, quick to start and to end.
  Result<std::shared_ptr<os::Guardian>> guardian = os::Guardian::start();
  if (!guardian) {
    std::fprintf(stderr, "Orvane could not start: %s\n", guardian.error().text().c_str());
    return 1;
  }
  ProgramParts parts = ProgramParts::from_settings(settings);
  parts.guardian = *guardian;
  parts.launch_arguments = std::move(arguments);

  webview::AppBuilder builder = program_builder(parts);

  webview::AppConfig config = manifest::app_config(settings);
  config.command_gate = manifest::check_command;
  auto app = builder.build(std::move(config), std::move(backend));
  if (!app) {
    std::fprintf(stderr, "Orvane could not start: %s\n", app.error().text().c_str());
    return 1;
  }
  return builder.run(*app, shell::handle_run_event);
}

}  // namespace orvane
