#include "main/program.h"

#include <cstdio>

#include "main/setup.h"
#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/executable.h"
#include "os/guardian.h"
#include "os/signals.h"
#include "shell/lifecycle.h"
#include "webview/app.h"

namespace orvane {

int run_program(const manifest::BuildSettings& settings, std::unique_ptr<webview::Backend> backend) {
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

  webview::AppBuilder builder;
  // The backend treats a failed setup as fatal: "Failed to setup app: " and the error go
  // to the standard error stream, and none of the exit handling runs.
  builder.on_second_instance(shell::on_second_instance)
      .setup([parts = std::move(parts)](webview::App app) { return setup_application(app, parts); })
      .on_window_event(shell::handle_window_event);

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
