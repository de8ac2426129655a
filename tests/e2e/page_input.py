"""Acts in a process's window as a person does, finding what to act on through the
accessibility bus: types into the page's first text field (a real click into it, then real
key presses), or presses a button of a dialog that says a given text.

Usage: page_input.py type PID SECONDS TEXT
       page_input.py press PID SECONDS DIALOG_TEXT BUTTON
Exits 0 once done, 1 when SECONDS pass first.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from accessible_apps import applications_of  # noqa: E402


def nodes(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        for index in range(node.get_child_count()):
            yield from nodes(node.get_child_at_index(index), depth + 1)
    except gi.repository.GLib.Error:
        return


def text_field(pid):
    for application in applications_of(pid):
        for node in nodes(application):
            try:
                if node.get_state_set().contains(Atspi.StateType.EDITABLE) and node.get_role() in (
                        Atspi.Role.ENTRY, Atspi.Role.TEXT):
                    return node
            except gi.repository.GLib.Error:
                continue
    return None


def type_into_field(pid, text):
    field = text_field(pid)
    if field is None:
        return False
    box = field.get_extents(Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        return False
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    return True


def says(node, text):
    try:
        if text in (node.get_name() or ""):
            return True
        if node.get_text_iface() is not None and text in Atspi.Text.get_text(node, 0, -1):
            return True
    except gi.repository.GLib.Error:
        pass
    return False


def press_dialog_button(pid, dialog_text, button):
    for application in applications_of(pid):
        for index in range(application.get_child_count()):
            window = application.get_child_at_index(index)
            found = list(nodes(window))
            if not any(says(node, dialog_text) for node in found):
                continue
            for node in found:
                try:
                    if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == button:
                        Atspi.Action.do_action(node, 0)
                        return True
                except gi.repository.GLib.Error:
                    continue
    return False


def main():
    command, pid, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if command == "type" and type_into_field(pid, sys.argv[4]):
            return 0
        if command == "press" and press_dialog_button(pid, sys.argv[4], sys.argv[5]):
            return 0
        time.sleep(0.2)
    print(f"{command}: nothing to act on in process {pid}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
