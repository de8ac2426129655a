#include "webview/gtk/main_loop.h"

#include <glib.h>

namespace orvane::webview::gtk {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void queue_on_main_loop(std::function<void()> task) {
  // An idle source rather than g_main_context_invoke: invoke runs at once when called on the
  // main thread, which would overtake tasks queued before it.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

}  // namespace orvane::webview::gtk
