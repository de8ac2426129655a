#include "webview/gtk/bridge_connection.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

namespace orvane::webview::gtk {

void dispatch_bridge_session_connection() {
  DBusError error;
  dbus_error_init(&error);
  // The process's shared session connection: the bridge's own when it made one.
  DBusConnection* connection = dbus_bus_get(DBUS_BUS_SESSION, &error);
  if (connection == nullptr) {
    dbus_error_free(&error);
    return;
  }
  // Read from now on, a lost bus would otherwise end the process through libdbus's default.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  atspi_dbus_connection_setup_with_g_main(connection, nullptr);
  // The reference stays: the connection lives as long as the process, as the bridge's does.
}

}  // namespace orvane::webview::gtk
