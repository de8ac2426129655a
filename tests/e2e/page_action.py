"""Activates links and buttons of the page in a process's window by their accessible names,
through the accessibility bus, as a screen reader's user does.

Usage: page_action.py PID SECONDS NAME...
Waits until an element named each NAME is there, then activates them one right after the
other (the same name given twice is activated twice). Exits 0 once all were activated, 1
when SECONDS pass first; then it prints the names it last saw.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from accessible_apps import applications_of  # noqa: E402


def actionable(node, found, depth=0):
    if depth > 60:
        return
    try:
        name = node.get_name()
        if name and "Action" in node.get_interfaces():
            found.setdefault(name, node)
        for index in range(node.get_child_count()):
            actionable(node.get_child_at_index(index), found, depth + 1)
    except gi.repository.GLib.Error:
        pass


def elements_of(pid):
    found = {}
    for application in applications_of(pid):
        actionable(application, found)
    return found


def main():
    pid, seconds, wanted = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3:]
    deadline = time.monotonic() + seconds
    found = {}
    while time.monotonic() < deadline:
        found = elements_of(pid)
        if all(name in found for name in wanted):
            for name in wanted:
                Atspi.Action.do_action(found[name], 0)
            return 0
        time.sleep(0.2)
    print("names seen: " + " | ".join(found), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
