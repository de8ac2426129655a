#include "webview/gtk/single_instance.h"

namespace orvane::webview::gtk {

Result<GtkApplication*> register_instance(const std::string& identifier, bool single,
                                          const std::function<void(GtkApplication*)>& connect) {
  // The command line is handled so that a later launch hands its arguments and folder over
  // to the running instance.
  auto flags =
      static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | (single ? 0 : G_APPLICATION_NON_UNIQUE));
  GtkApplication* application = nullptr;
  for (bool alone : {false, true}) {
    if (alone) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    if (application != nullptr) g_object_unref(application);
    application = gtk_application_new(identifier.c_str(), flags);
    if (application == nullptr) return failure("the application identifier " + identifier + " is not valid");
    connect(application);
    GError* error = nullptr;
    if (g_application_register(G_APPLICATION(application), nullptr, &error)) return application;
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    // Without a usable session bus the application still runs, only without a single
    // instance; a failure to register even then is the end.
    if (alone) {
      g_object_unref(application);
      return failure("the application could not be registered: " + text);
    }
  }
  return failure("the application could not be registered");
}

int run_application(GtkApplication* application, std::vector<std::string> arguments, const std::string& program_name) {
  if (arguments.empty()) arguments.push_back(program_name);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(application), static_cast<int>(arguments.size()), argv.data());
}

SecondLaunch read_second_launch(GApplicationCommandLine* command_line) {
  SecondLaunch launch;
  gchar** raw = g_application_command_line_get_arguments(command_line, nullptr);
  for (gchar** argument = raw; argument != nullptr && *argument != nullptr; ++argument) {
    launch.arguments.emplace_back(*argument);
  }
  g_strfreev(raw);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (cwd != nullptr) launch.cwd = cwd;
  return launch;
}

}  // namespace orvane::webview::gtk
