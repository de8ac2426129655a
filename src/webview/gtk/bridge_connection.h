#pragma once
// The accessibility bridge's own session-bus connection, made to answer the desktop.

namespace orvane::webview::gtk {

/// The accessibility bridge that GTK loads asks the session bus for the accessibility bus
/// whenever the display does not name that bus itself (Xvfb, Wayland). It asks over a
/// shared libdbus connection of its own and then leaves that connection on the bus with
/// nothing reading it, so every call to it (a tray host's Introspect of the application
/// among them) waits out the caller's whole timeout. This lets the main loop dispatch that
/// connection: libdbus then answers Introspect and refuses unknown methods at once. Call it
/// on the main thread after GTK has started.
void dispatch_bridge_session_connection();

}  // namespace orvane::webview::gtk
