#include "main/program.h"

#include <cstdio>
#include <cstdlib>

#include "main/setup.h"
#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "os/signals.h"
#include "shell/lifecycle.h"
#include "webview/app.h"

namespace orvane {

int run_program() {
  os::ignore_broken_pipe();

  webview::AppBuilder builder;
  builder.on_second_instance(shell::on_second_instance)
      .setup([](webview::App app) -> Status {
        auto done = setup_application(app);
        if (!done) {
          // A failed setup is fatal and runs none of the exit handling.
          std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
          std::fflush(stderr);
          std::_Exit(1);
        }
        return ok();
      })
      .on_window_event(shell::handle_window_event);

  webview::AppConfig config = manifest::app_config();
  config.command_gate = manifest::check_command;
  auto app = builder.build(std::move(config), webview::make_backend());
  if (!app) {
    std::fprintf(stderr, "Orvane could not start: %s\n", app.error().c_str());
    return 1;
  }
  return builder.run(*app, shell::handle_run_event);
}

}  // namespace orvane
