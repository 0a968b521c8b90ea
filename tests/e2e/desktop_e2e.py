#!/usr/bin/env python3
"""End-to-end tests of how the clock presents itself to the desktop: its icon,
its client leader for session managers, the window its dialogs belong to,
its end when another client destroys its window, and the desktop's text
settings.

Usage: desktop_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (XSession, check, main, read_profile, require_tools, wait_for)  # noqa: E402

SAVED_KEYS = {"POSITION": 8, "FOREGROUND": 4, "BACKGROUND": 4, "PUTINBORDER": 4, "SELECTINFO": 151}


def window_id(text):
    """The window named by an xprop WINDOW property, or None."""
    m = re.search(r"window id # (0x[0-9a-fA-F]+)", text)
    return int(m.group(1), 16) if m else None


def cardinals(s, wid, name):
    out = s.run(["xprop", "-id", str(wid), "-f", name, "32c", name], check_status=False)
    _, _, values = out.partition("=")
    return [int(v) for v in values.replace(",", " ").split()]


def icons(values):
    """_NET_WM_ICON's pictures as (width, height, pixels)."""
    pictures = []
    while len(values) >= 2:
        w, h = values[0], values[1]
        check(w > 0 and h > 0 and len(values) >= 2 + w * h, "_NET_WM_ICON is cut short: %r" % values[:2])
        pictures.append((w, h, values[2:2 + w * h]))
        values = values[2 + w * h:]
    return pictures


def bitmap(display, pixmap):
    """A one-bit pixmap's pels as rows of 0 and 1, read with XGetImage."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s" % display)
    try:
        root, px, py = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        check(x.XGetGeometry(dpy, pixmap, ctypes.byref(root), ctypes.byref(px), ctypes.byref(py), ctypes.byref(w),
                             ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)),
              "pixmap 0x%x does not exist" % pixmap)
        check(depth.value == 1, "the icon mask has depth %d" % depth.value)
        image = x.XGetImage(dpy, pixmap, 0, 0, w.value, h.value, 1, 1)   # plane 1, XYPixmap
        check(image, "cannot read pixmap 0x%x" % pixmap)
        rows = [[x.XGetPixel(image, i, j) for i in range(w.value)] for j in range(h.value)]
        x.XDestroyImage(image)
        return rows
    finally:
        x.XCloseDisplay(dpy)


def viewable(s, wid):
    info = s.window_info(wid)
    return info is not None and info.viewable


def open_colours(s, win):
    """Button 1 on the clock opens the menu; Enter on its first button opens
    the Colours dialog; -> the dialog's window id."""
    s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
    wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
    time.sleep(0.2)
    s.run(["xdotool", "key", "Return"])
    return wait_for(lambda: s.find_windows("Colors"), 3, "the Colors dialog")[0]


def check_saved_all(s, what):
    saved = read_profile(s.profile).get("Zorvik", {})
    check(set(saved) == set(SAVED_KEYS), "%s: keys saved: %s" % (what, sorted(saved)))
    for key, length in SAVED_KEYS.items():
        check(len(saved[key]) == 2 * length, "%s: %s has %d hex digits" % (what, key, len(saved[key])))


# ---------------------------------------------------------------- cases

def icon_and_client_leader(binary):
    """Under openbox the clock's window carries the program's icon twice
    (_NET_WM_ICON at 32 and 16 pels, a pixmap and mask in WM_HINTS) and
    names an unmapped client leader that holds the command line."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()

        pictures = icons(cardinals(s, win.wid, "_NET_WM_ICON"))
        check([(w, h) for w, h, _ in pictures] == [(32, 32), (16, 16)],
              "icon sizes: %s" % [(w, h) for w, h, _ in pictures])
        large = pictures[0][2]
        alphas = {p >> 24 for p in large}
        check(alphas == {0, 255}, "the 32 pel icon is not opaque on clear: alphas %s" % sorted(alphas))
        check(all(p == 0 for p in large[:32]), "the icon's top row is not clear")
        check(sum(1 for p in large if p >> 24) > 200, "the icon is nearly empty")

        hints = s.property(win.wid, "WM_HINTS")
        check("bitmap id # to use for icon" in hints and "bitmap id # of mask for icon" in hints,
              "WM_HINTS has no icon pixmap and mask: %s" % hints)
        # The mask is the large picture's shape: set where it is half opaque
        # or more, clear elsewhere, in each pel's own place.
        mask_id = re.search(r"bitmap id # of mask for icon: (0x[0-9a-fA-F]+)", hints)
        check(mask_id, "no mask id in WM_HINTS: %s" % hints)
        expected = [[1 if large[y * 32 + x] >> 24 >= 0x80 else 0 for x in range(32)] for y in range(32)]
        check(bitmap(s.display, int(mask_id.group(1), 16)) == expected,
              "the icon mask is not the icon's shape")

        leader = window_id(s.property(win.wid, "WM_CLIENT_LEADER"))
        check(leader is not None, "no WM_CLIENT_LEADER on the clock's window")
        group = re.search(r"group leader: (0x[0-9a-fA-F]+)", hints)
        check(group and int(group.group(1), 16) == leader, "window_group is not the leader: %s" % hints)
        check(s.property(leader, "WM_COMMAND") == 'WM_COMMAND(STRING) = { "%s" }' % binary,
              "the leader's WM_COMMAND: %s" % s.property(leader, "WM_COMMAND"))
        check(s.property(leader, "WM_CLASS") == 'WM_CLASS(STRING) = "zorvik", "Zorvik"',
              "the leader's class: %s" % s.property(leader, "WM_CLASS"))
        check("WM_CLIENT_MACHINE(STRING)" in s.property(leader, "WM_CLIENT_MACHINE"),
              "no WM_CLIENT_MACHINE on the leader")
        check(window_id(s.property(leader, "WM_CLIENT_LEADER")) == leader, "the leader does not name itself")
        check("IsUnMapped" in s.run(["xwininfo", "-id", str(leader)]), "the client leader is mapped")
        check(s.stop_clock("close") == 0, "non-zero exit")


def dialog_belongs_to_the_clock(binary):
    """The Colours dialog, opened from the menu (withdrawn by then), is
    transient for the clock's window, which exists, and shares its icon and
    leader."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        dialog = open_colours(s, win)
        wait_for(lambda: not any(viewable(s, w) for w in s.find_windows("Selection Menu")),
                 3, "the menu to be withdrawn")
        owner = window_id(s.property(dialog, "WM_TRANSIENT_FOR"))
        check(owner == int(win.wid), "the dialog is transient for %s, the clock is %s" % (owner, win.wid))
        check(s.window_info(owner) is not None, "the dialog's owner window does not exist")
        check(window_id(s.property(dialog, "WM_CLIENT_LEADER"))
              == window_id(s.property(win.wid, "WM_CLIENT_LEADER")), "the dialog has another leader")
        check(cardinals(s, dialog, "_NET_WM_ICON")[:2] == [32, 32], "the dialog has no icon")
        s.run(["xdotool", "key", "Escape"])
        wait_for(lambda: not s.find_windows("Colors"), 3, "the dialog to close")
        check(s.stop_clock("close") == 0, "non-zero exit")


def destroyed_by_another_client(binary):
    """xdotool windowclose (XDestroyWindow from another client) on the open
    Colours dialog cancels it and the clock runs on; on the clock's window it
    ends the clock with status 0 and all five settings saved."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        dialog = open_colours(s, win)
        s.run(["xdotool", "windowclose", dialog])
        wait_for(lambda: not s.find_windows("Colors"), 3, "the destroyed dialog to be gone")
        time.sleep(1.2)   # a tick or so: the clock still runs and draws
        check(s.clock.poll() is None, "the clock ended with its dialog: %s" % s.clock_stderr())
        check(s.find_windows() == [win.wid], "the clock's window changed: %s" % s.find_windows())
        # Another dialog opens and closes normally afterwards.
        open_colours(s, win)
        s.run(["xdotool", "key", "Escape"])
        wait_for(lambda: not s.find_windows("Colors"), 3, "the second dialog to close")

        s.run(["xdotool", "windowclose", win.wid])
        try:
            status = s.clock.wait(timeout=5)
        except subprocess.TimeoutExpired:
            check(False, "the clock runs on without its window")
        check(status == 0, "exit status %d after the window was destroyed: %s" % (status, s.clock_stderr()))
        check_saved_all(s, "after windowclose")


def xft_antialias_off(binary):
    """With Xft.antialias: 0 in the X resources the clock's text has only its
    two colours; without it, the edges are shades between."""
    require_tools(("xrdb",))
    with XSession(window_manager=False) as s:
        def colours():
            win = s.wait_clock_window()
            shot = s.clock_region(win)
            found = {shot.data[i:i + 3] for i in range(0, len(shot.data), 3)}
            check(s.stop_clock("TERM") == 0, "non-zero exit")
            return found

        s.start_clock(binary)
        smooth = colours()
        check(len(smooth) > 2, "antialiased text shows only %d colours" % len(smooth))

        resources = os.path.join(s.tmp, "resources")
        with open(resources, "w") as f:
            f.write("Xft.antialias: 0\n")
        s.run(["xrdb", "-nocpp", "-merge", resources])
        s.start_clock(binary)
        crisp = colours()
        check(crisp == {bytes((0, 0, 0)), bytes((255, 255, 255))},
              "with Xft.antialias: 0 the text shows %d colours: %s" % (len(crisp), sorted(crisp)[:8]))


CASES = {
    "icon_and_client_leader": icon_and_client_leader,
    "dialog_belongs_to_the_clock": dialog_belongs_to_the_clock,
    "destroyed_by_another_client": destroyed_by_another_client,
    "xft_antialias_off": xft_antialias_off,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
