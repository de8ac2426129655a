#!/usr/bin/python3
"""Reads and clicks the app's tray menu over D-Bus, as a tray host does.

tray_menu.py PID layout        prints one line per top-level entry: id|label|enabled|type
tray_menu.py PID click LABEL   sends the "clicked" event to the entry with that label
tray_menu.py PID introspect    introspects each of the app's connections, as a tray host may;
                               prints one line per connection: name|answered or name|error text
"""
import sys
import xml.etree.ElementTree as ElementTree

import dbus

ROOT = "/org/ayatana/NotificationItem"
# Every connection of the app answers at once; a call that gets no answer in this time is a
# fault to report, not something to wait out.
CALL_TIMEOUT = 5


def connections_of(bus, pid):
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for name in daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
        if not name.startswith(":"):
            continue
        try:
            if int(daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")) == pid:
                yield str(name)
        except dbus.DBusException:
            continue


def connection_of(bus, pid):
    for name in connections_of(bus, pid):
        if menu_path(bus, name):
            return name
    raise SystemExit("no tray menu on the bus for pid %d" % pid)


def menu_path(bus, name):
    try:
        xml = bus.get_object(name, ROOT, introspect=False).Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable", timeout=CALL_TIMEOUT)
    except dbus.DBusException:
        return None
    nodes = [node.get("name") for node in ElementTree.fromstring(xml).findall("node")]
    return "%s/%s/Menu" % (ROOT, nodes[0]) if nodes else None


def entries(menu):
    _, layout = menu.GetLayout(0, 1, [], signature="iias", dbus_interface="com.canonical.dbusmenu",
                                timeout=CALL_TIMEOUT)
    for child in layout[2]:
        item_id, properties, _ = child
        yield (int(item_id), str(properties.get("label", "")), bool(properties.get("enabled", True)),
               str(properties.get("type", "standard")))


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    bus = dbus.SessionBus()
    if command == "introspect":
        for name in connections_of(bus, pid):
            try:
                bus.get_object(name, "/", introspect=False).Introspect(
                    dbus_interface="org.freedesktop.DBus.Introspectable", timeout=CALL_TIMEOUT)
                print("%s|answered" % name)
            except dbus.DBusException as error:
                print("%s|%s" % (name, error.get_dbus_message()))
        return
    name = connection_of(bus, pid)
    menu = bus.get_object(name, menu_path(bus, name), introspect=False)
    if command == "layout":
        for item_id, label, enabled, kind in entries(menu):
            print("%d|%s|%s|%s" % (item_id, label, "enabled" if enabled else "disabled", kind))
    elif command == "click":
        for item_id, label, _, _ in entries(menu):
            if label == sys.argv[3]:
                menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), signature="isvu",
                           dbus_interface="com.canonical.dbusmenu", timeout=CALL_TIMEOUT)
                return
        raise SystemExit("no entry labelled %r" % sys.argv[3])


if __name__ == "__main__":
    main()
