#!/usr/bin/python3
"""Reads and changes a top-level window's place, size and maximised state the way a window
manager's user does: requests to the window manager, answered by the running one.

window_geometry.py get WINDOW_ID           prints "X Y WIDTH HEIGHT MAXIMIZED" (root coordinates; 0 or 1)
window_geometry.py set WINDOW_ID X Y W H   asks for that place and size
window_geometry.py maximize WINDOW_ID      asks the window manager to maximise it
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    screen = display.Display()
    root = screen.screen().root
    window = screen.create_resource_object("window", int(sys.argv[2], 0))
    command = sys.argv[1]
    if command == "get":
        geometry = window.get_geometry()
        origin = window.translate_coords(root, 0, 0)
        state = window.get_full_property(screen.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        atoms = set(state.value) if state else set()
        maximized = {screen.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                     screen.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")} <= atoms
        print(-origin.x, -origin.y, geometry.width, geometry.height, int(maximized))
    elif command == "set":
        x, y, width, height = (int(value) for value in sys.argv[3:7])
        window.configure(x=x, y=y, width=width, height=height)
    elif command == "maximize":
        message = event.ClientMessage(
            window=window, client_type=screen.intern_atom("_NET_WM_STATE"),
            data=(32, [1, screen.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                       screen.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
        root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    screen.flush()


if __name__ == "__main__":
    main()
