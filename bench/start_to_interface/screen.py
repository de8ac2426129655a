"""Reading the app's window from the X screen: where a program's window is, its pixels, and
the colours that tell the launch screen and the onboarding page apart."""
import functools
import operator

from Xlib import X, display as xdisplay

GRADIENT_END = (246, 236, 247)
DARK = 90

class Screen:
    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")

    def window_of(self, pid):
        """The geometry (x, y, width, height) of a viewable top-level window of `pid`."""
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
                if prop is None or prop.value[0] != pid:
                    continue
                g = window.get_geometry()
                if g.width > 200 and g.height > 200:
                    return (g.x, g.y, g.width, g.height)
            except Exception:
                continue
        return None

    def pixels(self, x, y, width, height):
        """The pixels as the server keeps them: blue, green, red and one unused byte each, row
        by row."""
        return self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data


def matching(pixels, tables):
    """One byte per pixel, 1 where each of its blue, green and red values is 1 in that
    channel's table, as one integer. Done by bytes.translate rather than pixel by pixel: the
    watcher shares the two cores with the start it times, and a per-pixel loop in Python cost
    a start a few per cent."""
    planes = (int.from_bytes(pixels[channel::4].translate(table), "big") for channel, table in enumerate(tables))
    return functools.reduce(operator.and_, planes)


def table(passes):
    return bytes(int(passes(v)) for v in range(256))


GRADIENT_END_TABLES = [table(lambda v, c=c: abs(v - c) <= 5) for c in reversed(GRADIENT_END)]
DARK_TABLES = [table(lambda v: v < DARK)] * 3


def shows_gradient_end(pixels):
    return matching(pixels, GRADIENT_END_TABLES) != 0


def dark_count(pixels):
    return matching(pixels, DARK_TABLES).bit_count()
