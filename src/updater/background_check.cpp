/*
 * Runs update checks in a blocking loop on the calling thread, sleeping before the first and
 * between later ones; the application's entry points supply the check, the simpler one with
 * default timings and tools.
 */
#include "updater/background_check.h"

#include "os/clock.h"
#include "os/files.h"
#include "updater/app_check.h"
#include "updater/feed_check.h"

namespace orvane::updater {

void run_background_checks(const std::string& data_dir, const BackgroundTimings& timings,
                           const std::function<std::string()>& check) {
  os::sleep_full(timings.first_delay);
  // An update installed by a menu-triggered check meanwhile ends the loop here.
  while (!os::exists(os::join_path(data_dir, "update-ready.json"))) {
    // Any other result text, whatever it says, leads to another round after the interval.
    if (is_restart_result(check())) return;
    os::sleep_full(timings.interval);
  }
}

void background_update_check(webview::App app, std::string data_dir) {
  background_update_check_with(std::move(app), std::move(data_dir), {}, {});
}

void background_update_check_with(webview::App app, std::string data_dir, BackgroundTimings timings,
                                  UpdaterTools tools) {
  // The loop finishes inside this call, so the references to its by-value parameters stay valid.
  run_background_checks(data_dir, timings, [&] { return check_for_update(app, data_dir, tools); });
}

}  // namespace orvane::updater
