"""Stands in for the desktop on a private session bus: the notification service and the
file manager, each recording what it is sent, one JSON object a line, into LOG.

Usage: notification_recorder.py LOG
The log is created once both names are owned. Each Notify is recorded with the id it was
given and the monotonic time it arrived; CloseNotification and ShowItems are recorded too.
A test plays the user through app.orvane.tests.Recorder.Invoke(id, action): the service
sends ActionInvoked for it and then closes the notification, as desktops do.
"""
import json
import os
import sys
import time

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/Notifications"
INTERFACES = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="app.orvane.tests.Recorder">
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
FILE_MANAGER = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


class Recorder:
    def __init__(self, log_path):
        self.log_path = log_path
        self.next_id = 1
        self.owned = 0
        self.connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def record(self, entry):
        entry["at_ns"] = time.monotonic_ns()
        with open(self.log_path + ".part", "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
        if self.owned == 2:
            GLib.idle_add(self.publish)

    def publish(self):
        # Written whole and renamed, so a reader never sees half a line.
        with open(self.log_path + ".part", "r", encoding="utf-8") as log:
            text = log.read()
        with open(self.log_path + ".tmp", "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(self.log_path + ".tmp", self.log_path)
        return False

    def emit(self, name, parameters):
        self.connection.emit_signal(None, PATH, "org.freedesktop.Notifications", name, parameters)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            identifier = self.next_id
            self.next_id += 1
            self.record({"call": "Notify", "id": identifier, "app_name": app_name, "app_icon": icon,
                         "summary": summary, "body": body, "actions": actions,
                         "desktop_entry": hints.get("desktop-entry", "")})
            invocation.return_value(GLib.Variant("(u)", (identifier,)))
        elif method == "CloseNotification":
            self.record({"call": "CloseNotification", "id": parameters.unpack()[0]})
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "orvane tests", "1", "1.2")))
        elif method == "Invoke":
            identifier, action = parameters.unpack()
            self.emit("ActionInvoked", GLib.Variant("(us)", (identifier, action)))
            self.emit("NotificationClosed", GLib.Variant("(uu)", (identifier, 2)))
            invocation.return_value(None)
        elif method == "ShowItems":
            uris, startup = parameters.unpack()
            self.record({"call": "ShowItems", "uris": uris})
            invocation.return_value(None)

    def on_owned(self, connection, name):
        self.owned += 1
        if self.owned == 2:
            self.publish()

    def start(self):
        for xml, path in ((INTERFACES, PATH), (FILE_MANAGER, "/org/freedesktop/FileManager1")):
            for interface in Gio.DBusNodeInfo.new_for_xml(xml).interfaces:
                self.connection.register_object(path, interface, self.on_call, None, None)
        open(self.log_path + ".part", "w").close()
        for name in ("org.freedesktop.Notifications", "org.freedesktop.FileManager1"):
            Gio.bus_own_name_on_connection(self.connection, name, Gio.BusNameOwnerFlags.NONE, self.on_owned, None)


def main():
    recorder = Recorder(sys.argv[1])
    recorder.start()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
