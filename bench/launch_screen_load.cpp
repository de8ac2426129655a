// The program's own road to the launch screen: the manifest's configuration, the GTK
// backend, the asset protocol with its policy, and window "main" as the program creates it
// on a cold start. Only the page-load handler is wrapped, to report the first finished load
// and end the run; the local host, the updater and the tray are left out, since the launch
// screen does not wait for them.
#include <utility>

#include "load_finished_stamp.h"
#include "manifest/manifest.h"
#include "manifest/permissions.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "webview/app.h"
#include "webview/gtk/make_gtk_backend.h"

using namespace orvane;

namespace {

webview::WindowSpec measured_window_spec() {
  webview::WindowSpec spec = shell::main_window_spec(shell::LaunchMode::cold);
  spec.on_page_load = [loaded = std::move(spec.on_page_load), reported = false](
                          const webview::Window& window, webview::PageLoadEvent event, const std::string& url) mutable {
    if (event == webview::PageLoadEvent::finished && !reported) {
      reported = true;
      print_load_finished_stamp();
      window.app().exit(0);
    }
    loaded(window, event, url);
  };
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  webview::AppBuilder builder;
  builder.on_second_instance(shell::on_second_instance)
      .setup([](webview::App app) { return app.create_window(measured_window_spec()); })
      .on_window_event(shell::handle_window_event);

  webview::AppConfig config = manifest::app_config({.version = ORVANE_BENCH_VERSION});
  config.command_gate = manifest::check_command;
  // A copy of the application already running must not take this run over.
  config.single_instance = false;
  auto app = builder.build(std::move(config), webview::gtk::make_gtk_backend(argc, argv));
  if (!app) {
    std::fprintf(stderr, "launch_screen_load: %s\n", app.error().text().c_str());
    return 1;
  }
  return builder.run(*app, shell::handle_run_event);
}
