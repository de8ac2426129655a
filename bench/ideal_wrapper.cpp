// The ideal wrapper the real program is measured against: the least a program can do to put
// the product's interface on the screen. It starts the local host at once (after unpacking
// the runtime the way a shell would, in the cold case), creates a bare WebKitGTK window whose
// web process comes up while the host boots, probes the health check every 5 ms and loads the
// onboarding page the moment it answers. No launch screen, no guard, no bridge, no tray.
//
// Usage: bench_ideal_wrapper RESOURCES_FOLDER DATA_FOLDER cold|warm
// The host's output goes to DATA_FOLDER/daemon.log, as the program's does, so the same
// watcher sees its onboarding request. It runs until SIGTERM or SIGINT.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "localhost/readiness.h"
#include "manifest/data_folder.h"
#include "os/fd.h"
#include "os/spawn.h"

namespace {

using namespace orvane;

constexpr guint kProbeIntervalMs = 5;

struct Wrapper {
  std::string data_dir;
  WebKitWebView* view = nullptr;
  pid_t host = -1;
};

bool unpack_like_a_shell(const std::string& resources, const std::string& data) {
  const std::string script =
      "mkdir -p \"$2/runtime\" \"$2/bin\" && tar -xf \"$1/runtime.tar\" -C \"$2/runtime\" && "
      "cp \"$1/node\" \"$2/bin/node\"";
  Result<int> status = os::run_and_wait({"sh", {"-c", script, "sh", resources, data}, ""});
  return status && *status == 0;
}

bool start_host(Wrapper& wrapper) {
  const manifest::DataFolder data(wrapper.data_dir);
  const std::string app = data.runtime() + "/app";
  os::Fd log(::open(data.daemon_log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  os::SpawnOptions options{data.node(), {app + "/apps/daemon/start.mjs"}, app};
  options.env_overrides = {{"ORVANE_DESKTOP_DATA_DIR", wrapper.data_dir}, {"ORVANE_APP_VERSION", "ideal"}};
  options.out = os::Stdio::from_fd(log.get());
  options.err = os::Stdio::from_fd(log.get());
  Result<os::Child> child = os::spawn(options);
  if (!child) {
    std::fprintf(stderr, "could not start the host: %s\n", child.error().text().c_str());
    return false;
  }
  wrapper.host = child->pid;
  return true;
}

gboolean probe(gpointer data) {
  auto* wrapper = static_cast<Wrapper*>(data);
  Result<std::optional<uint16_t>> port = localhost::probe_health(wrapper->data_dir);
  if (!port || !port->has_value()) return G_SOURCE_CONTINUE;
  const std::string address = "http://localhost:" + std::to_string(**port) + "/desktop/onboarding";
  webkit_web_view_load_uri(wrapper->view, address.c_str());
  return G_SOURCE_REMOVE;
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s RESOURCES_FOLDER DATA_FOLDER cold|warm\n", argv[0]);
    return 2;
  }
  Wrapper wrapper{argv[2]};
  if (std::string(argv[3]) == "cold" && !unpack_like_a_shell(argv[1], argv[2])) return 1;
  if (!start_host(wrapper)) return 1;

  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, quit, nullptr);
  g_unix_signal_add(SIGINT, quit, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  wrapper.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(wrapper.view));
  gtk_widget_show_all(window);
  // A blank page brings the web process up while the host boots, so the onboarding load
  // finds it ready. It is started from the running loop: started before it, WebKit's first
  // web process now and then comes up about half a second later.
  // The probes start after it, so that the blank page can never replace the onboarding page.
  g_idle_add_once(
      [](gpointer data) {
        auto* wrapper = static_cast<Wrapper*>(data);
        webkit_web_view_load_uri(wrapper->view, "about:blank");
        g_timeout_add(kProbeIntervalMs, probe, wrapper);
      },
      &wrapper);
  gtk_main();

  ::kill(wrapper.host, SIGTERM);
  (void)os::wait_for(wrapper.host);
  return 0;
}
