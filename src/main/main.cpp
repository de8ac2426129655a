#include <string>
#include <vector>

#include "main/program.h"
#include "manifest/build_settings.h"
#include "os/signals.h"
#include "shell/navigation_guard.h"
#include "updater/start_watcher.h"
#include "webview/gtk/make_gtk_backend.h"

// The build's settings enter the program here, and only here; everything below receives
// them as values.
int main(int argc, char** argv) {
  // Before anything else: a quit signal at any moment is an ordinary end, status 0.
  orvane::os::end_quietly_on_quit_signals();
  // The restart into an update runs this file once more as the watcher of the new
  // version's start, with no window and no guardian.
  if (auto watch = orvane::updater::start_watch_from_arguments(argc, argv)) {
    return orvane::updater::watch_update_start(*watch);
  }
  orvane::manifest::BuildSettings settings{
      .version = ORVANE_SETTING_VERSION,
      .updater_public_keys = {ORVANE_SETTING_PUBLIC_KEYS},
      .default_feed_url = ORVANE_SETTING_FEED_URL,
      .source_root = ORVANE_SETTING_SOURCE_ROOT,
      .self_update = ORVANE_SETTING_SELF_UPDATE,
      .developer_tools = ORVANE_SETTING_DEVELOPER_TOOLS,
      .first_update_check_delay = std::chrono::milliseconds(ORVANE_SETTING_FIRST_CHECK_DELAY_MS),
  };
  return orvane::run_program(
      settings,
      orvane::webview::gtk::make_gtk_backend(argc, argv, {.may_load_in_frame = orvane::shell::may_stay_in_window}),
      std::vector<std::string>(argv, argv + argc));
}
