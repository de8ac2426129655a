#include "main/setup.h"

#include "localhost/host_origin.h"
#include "localhost/local_host.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "os/guardian.h"
#include "shell/deep_links.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "updater/staging.h"
#include "updater/update_trial.h"

namespace orvane {

ProgramParts ProgramParts::from_settings(const manifest::BuildSettings& settings) {
  ProgramParts parts;
  parts.supervisor.app_version = settings.version;
  parts.supervisor.source_tree.root = settings.source_root;
  if (settings.self_update) {
    updater::UpdaterConfig config{
        .running_version = settings.version,
        .public_keys = settings.updater_public_keys,
        .default_feed_url = settings.default_feed_url,
    };
    parts.updates.emplace(shell::UpdateSettings{.config = std::move(config),
                                                .timings = {.first_delay = settings.first_update_check_delay}});
  }
  return parts;
}

namespace {

// An updated version proves that it starts once its window reaches a healthy local host; a
// host that stops while an installed update waits is followed by the restart into it.
void wire_update_trial(const webview::App& app, const std::string& data_dir, const std::string& running_version,
                       localhost::SupervisorOptions& supervisor) {
  supervisor.handed_off = [data_dir, running_version] { updater::confirm_update_started(data_dir, running_version); };
  supervisor.update_waiting = [data_dir] { return os::exists(manifest::DataFolder(data_dir).update_ready()); };
  supervisor.restart_into_update = [weak = app.weak()] {
    if (auto app = weak.lock()) shell::request_restart(*app, webview::MenuItem(*app, "update"));
  };
}

}  // namespace

Status prepare_application(const webview::App& app, Program& program) {
  const ProgramParts& parts = program.parts;
  std::string data_dir = TRY(app.app_data_dir());
  TRY(os::create_dir_all(data_dir, 0777));
  // Owner only, whatever an earlier version or the user left: the folder holds the local
  // host's log and the updater's files.
  TRY(os::set_permissions(data_dir, 0700));
  // Before anything else: an installation this app did not live to finish leaves a whole
  // bundle in place again, and no update's leftovers stay on disk.
  updater::recover_update_staging(data_dir);
  if (parts.updates) updater::settle_update_trial(data_dir, parts.updates->config.running_version);
  const manifest::DataFolder data(data_dir);
  (void)os::remove_file(data.update_ready());
  (void)os::remove_file(data.restart_requested());

  // One guardian owns every process the app starts for itself: the local host's tree,
  // provisioning's tar and cp, the updater's curl and tar. Started now when none was given.
  TRY(program.local_host.guardian());
  // Chosen before the supervisor may start provisioning, so a first start shows the cold
  // look even when its unpacking ends before the window exists.
  program.launch_look = shell::choose_launch_mode(app, data_dir);
  localhost::SupervisorOptions supervisor = parts.supervisor;
  supervisor.shell_resource_dir = app.resource_dir();
  if (parts.updates) wire_update_trial(app, data_dir, parts.updates->config.running_version, supervisor);
  if (parts.start_workers) {
    // The local host starts first of all: the window, the web engine and the tray come up
    // meanwhile, and none of them is needed before the host answers. Everything it uses is
    // in place: the data folder, a finished installation, the guardian.
    app.spawn_worker("supervisor", [weak = app.weak(), &program, data_dir, options = supervisor](std::stop_token stop) {
      // It watches the local host for the whole run and returns once asked to stop, so
      // holding the application meanwhile keeps nothing alive past the loop's end.
      std::optional<webview::App> app = weak.lock();
      if (!app) return;
      shell::HandOff hand_off(*app, program.host_origin, program.parts.window_lookup);
      localhost::supervise(program.local_host, hand_off, data_dir, options, stop);
    });
  }
  return ok();
}

Status setup_application(const webview::App& app, Program& program) {
  app.check_main_thread();
  const ProgramParts& parts = program.parts;
  std::string data_dir = TRY(app.app_data_dir());
  if (!program.launch_look) return failure("the launch screen's look was not chosen before setup");
  shell::deliver_links(app, program.deep_links, parts.launch_arguments);
  TRY(shell::create_main_window(app, *program.launch_look, program.host_origin, program.deep_links));

  if (parts.updates) {
    // Each check runs its tools under the local host's guardian of the moment.
    program.updates.emplace(*parts.updates, program.local_host, webview::MenuItem(app, "update"));
  }
  if (parts.start_workers) {
    app.spawn_worker("show fallback", [weak = app.weak(), delay = parts.show_fallback_delay](std::stop_token stop) {
      shell::delayed_show(weak, delay, stop);
    });
    // Started after the markers were removed: the check ends at once while an installed
    // update waits for a restart.
    if (program.updates) {
      app.spawn_worker("background update check",
                       [weak = app.weak(), &flow = *program.updates, data_dir](std::stop_token stop) {
                         shell::background_update_checks(weak, flow, data_dir, stop);
                       });
    }
  }

  auto menu = shell::build_tray_menu(app, program.updates.has_value());
  shell::TrayActions actions{.local_host = program.local_host,
                             .updates = program.updates ? &*program.updates : nullptr,
                             .check_item = webview::MenuItem(app, "check")};
  TRY(shell::create_tray_icon(app, std::move(menu), std::move(actions)));
  return ok();
}

webview::AppBuilder program_builder(Program& program) {
  webview::AppBuilder builder;
  // The backend treats a failed setup as fatal: "Failed to setup app: " and the error go
  // to the standard error stream, and none of the exit handling runs.
  builder
      .on_second_instance([&program](webview::App app, const std::vector<std::string>& args, const std::string&) {
        shell::on_second_instance(app, program.deep_links, args);
      })
      .prepare([&program](webview::App app) { return prepare_application(app, program); })
      .setup([&program](webview::App app) { return setup_application(app, program); })
      .on_window_event(shell::handle_window_event);
  return builder;
}

std::function<void(webview::App, webview::RunEvent)> program_run_handler(Program& program) {
  return [&program](webview::App app, webview::RunEvent event) {
    shell::handle_run_event(app, program.local_host, event);
  };
}

}  // namespace orvane
