#pragma once
// One running instance per user and identifier. The lock is the application's name on the
// session bus: the first process to register it is the running instance, and a later
// launch finds it there, hands over its arguments and working folder, and ends with the
// running instance's answer. Without a usable session bus every launch runs on its own.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvane::webview::gtk {

/// Makes the application for `identifier` and registers it on the session bus, which
/// tells whether another instance runs (`g_application_get_is_remote`). `single` off, or
/// no bus to register on, makes it run on its own. `connect` attaches the caller's handlers
/// to each application made, before it registers.
Result<GtkApplication*> register_instance(const std::string& identifier, bool single,
                                          const std::function<void(GtkApplication*)>& connect);

/// Runs the application with `arguments` (the program's name alone when there are none):
/// the running instance's loop, or in a later launch the hand-over, whose status it gives.
int run_application(GtkApplication* application, std::vector<std::string> arguments, const std::string& program_name);

/// What a later launch handed over: its arguments and its working folder.
struct SecondLaunch {
  std::vector<std::string> arguments;
  std::string cwd;
};
SecondLaunch read_second_launch(GApplicationCommandLine* command_line);

}  // namespace orvane::webview::gtk
