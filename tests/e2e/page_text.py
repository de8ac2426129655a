"""Waits until the page in a process's window shows a text, read through the accessibility
bus as a screen reader reads it: the real page's text, with nothing added to the app.

Usage: page_text.py PID SECONDS TEXT...
Exits 0 as soon as one accessible text of the process contains every TEXT given, 1 when
SECONDS pass first; then it prints the texts it last saw.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from accessible_apps import applications_of  # noqa: E402


def texts_of(node, found, depth=0):
    if depth > 60:
        return
    try:
        name = node.get_name()
        if name:
            found.append(name)
        if node.get_text_iface() is not None:
            text = Atspi.Text.get_text(node, 0, -1)
            if text:
                found.append(text)
        for index in range(node.get_child_count()):
            texts_of(node.get_child_at_index(index), found, depth + 1)
    except gi.repository.GLib.Error:
        pass


def page_texts(pid):
    found = []
    for application in applications_of(pid):
        texts_of(application, found)
    return found


def main():
    pid, seconds, wanted = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3:]
    deadline = time.monotonic() + seconds
    seen = []
    while time.monotonic() < deadline:
        seen = page_texts(pid)
        if any(all(w in text for w in wanted) for text in seen):
            return 0
        time.sleep(0.2)
    print("texts seen: " + " | ".join(seen), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
