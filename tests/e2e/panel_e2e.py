#!/usr/bin/env python3
"""End-to-end: the clock's first start on a desktop with a bottom panel.

Usage: panel_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)

A dock window made here through libX11 (ctypes) reserves the bottom pels of
the screen, as a panel does; openbox then announces the smaller work area.
"""

import ctypes
import ctypes.util
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (SCREEN_H, SCREEN_W, TestFailure, XSession, check, main,  # noqa: E402
                      position_bytes, read_profile, wait_for)

PANEL_HEIGHT = 40
XA_ATOM, XA_CARDINAL = 4, 6
PROP_MODE_REPLACE = 0


class Dock:
    """A window of type _NET_WM_WINDOW_TYPE_DOCK along the bottom edge with
    its struts, on a connection of its own that lives until close()."""

    def __init__(self, display_name, height):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        x = self.x11 = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                          ctypes.c_ulong]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        for f in ("XMapWindow", "XDestroyWindow"):
            getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]

        self.dpy = x.XOpenDisplay(display_name.encode())
        check(self.dpy, "the dock could not open %s" % display_name)
        root = x.XDefaultRootWindow(self.dpy)
        self.win = x.XCreateSimpleWindow(self.dpy, root, 0, SCREEN_H - height, SCREEN_W, height, 0, 0, 0)
        self._atoms("_NET_WM_WINDOW_TYPE", XA_ATOM, [self._atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom; then the start and end of each edge's extent
        self._atoms("_NET_WM_STRUT", XA_CARDINAL, [0, 0, 0, height])
        self._atoms("_NET_WM_STRUT_PARTIAL", XA_CARDINAL, [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, SCREEN_W - 1])
        x.XMapWindow(self.dpy, self.win)
        x.XSync(self.dpy, 0)

    def _atom(self, name):
        return self.x11.XInternAtom(self.dpy, name.encode(), 0)

    def _atoms(self, prop, kind, values):
        data = (ctypes.c_long * len(values))(*values)   # format 32 travels as longs
        self.x11.XChangeProperty(self.dpy, self.win, self._atom(prop), kind, 32, PROP_MODE_REPLACE,
                                 data, len(values))

    def close(self):
        if self.dpy:
            self.x11.XDestroyWindow(self.dpy, self.win)
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


def work_area(s):
    """The first desktop's (x, y, width, height) from the root window, or None."""
    out = s.run(["xprop", "-root", "_NET_WORKAREA"], check_status=False)
    m = re.search(r"=\s*([\d,\s]+)", out)
    values = [int(v) for v in m.group(1).split(",")] if m else []
    return tuple(values[:4]) if len(values) >= 4 else None


def stored_position(s):
    value = read_profile(s.profile).get("Zorvik", {}).get("POSITION")
    check(value is not None and len(value) == 16, "no POSITION saved: %s" % value)
    return struct.unpack("<ii", bytes.fromhex(value))


def assert_above_panel(win, what):
    check(win.x == 0, "%s: the clock's left edge is at %d, not 0: %r" % (what, win.x, win))
    check(win.y + win.height <= SCREEN_H - PANEL_HEIGHT,
          "%s: the clock reaches under the panel: %r" % (what, win))


def first_start_above_the_panel(binary):
    """Empty profile, a 40-pel panel at the bottom: the whole clock stands
    above the panel at the left edge, the saved POSITION is the work area's
    corner, and the next start stands at the same place."""
    with XSession(window_manager=True) as s:
        dock = Dock(s.display, PANEL_HEIGHT)
        try:
            wait_for(lambda: work_area(s) == (0, 0, SCREEN_W, SCREEN_H - PANEL_HEIGHT), 5,
                     "openbox to announce the work area above the panel (now %s)" % (work_area(s),))
            s.start_clock(binary)
            first = s.wait_clock_window()
            assert_above_panel(first, "first start")
            check(s.stop_clock("TERM") == 0, "non-zero exit after the first start")
            check(stored_position(s) == (0, PANEL_HEIGHT),
                  "POSITION saved as %s, expected (0, %d)" % (stored_position(s), PANEL_HEIGHT))

            s.start_clock(binary)
            second = s.wait_clock_window()
            assert_above_panel(second, "second start")
            check((second.x, second.y) == (first.x, first.y),
                  "the second start stands at %r, the first stood at %r" % (second, first))
            check(s.stop_clock("TERM") == 0, "non-zero exit after the second start")
            check(stored_position(s) == (0, PANEL_HEIGHT), "POSITION moved to %s" % (stored_position(s),))
        finally:
            dock.close()


CASES = {
    "first_start_above_the_panel": first_start_above_the_panel,
}

if __name__ == "__main__":
    try:
        sys.exit(main(CASES))
    except TestFailure as e:   # raised outside a case: report it the same way
        print("FAIL: %s" % e, file=sys.stderr)
        sys.exit(1)
