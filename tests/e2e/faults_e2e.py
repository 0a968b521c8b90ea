#!/usr/bin/env python3
"""End-to-end tests of the clock under faults of its desktop: the X server
ending in the middle of a drag, a modal dialog or a restart; positions far
off the screen; a window manager moving the clock.

Usage: faults_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (SCREEN_H, SCREEN_W, XSession, check, encode_profile, main,  # noqa: E402
                      position_bytes, read_profile, wait_for)

KEYS = {"POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO"}
# The server gone, the clock has a second to save and end.
END_WITHIN = 1.0


def grip(win):
    return win.x + 10, win.y + win.height // 2


def end_server(s):
    """Ends the session's Xvfb by its PID; -> the moment it was gone."""
    s.xvfb.terminate()
    s.xvfb.wait(timeout=5)
    return time.monotonic()


def ends_saved(s, gone, what):
    """The clock ends with status 0 within END_WITHIN of the server's end,
    with every setting in the profile; -> the saved section."""
    try:
        status = s.clock.wait(timeout=max(0.0, gone + END_WITHIN - time.monotonic()))
    except subprocess.TimeoutExpired:
        check(False, "%s: the clock still runs %.1f s after the server went away" % (what, END_WITHIN))
    check(status == 0, "%s: exit status %d: %s" % (what, status, s.clock_stderr()))
    saved = read_profile(s.profile).get("Zorvik", {})
    check(set(saved) == KEYS, "%s: keys saved: %s" % (what, sorted(saved)))
    return saved


def server_lost_during_drag(binary):
    """Button 2 held down and the outline on its way: the server ends. The
    clock saves, ends with 0, and the drag moved nothing."""
    rounds = int(os.environ.get("ZORVIK_FAULT_ROUNDS", "6"))
    for i in range(rounds):
        with XSession(window_manager=True) as s:
            s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(100, 100)}}))
            s.start_clock(binary)
            win = s.wait_clock_window()
            x, y = grip(win)
            s.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "3"])
            s.run(["xdotool", "mousemove", str(x + 120), str(y - 50)])
            time.sleep(0.2)
            saved = ends_saved(s, end_server(s), "drag round %d" % (i + 1))
            check(saved["POSITION"] == position_bytes(100, 100).hex().upper(),
                  "drag round %d: POSITION changed: %s" % (i + 1, saved["POSITION"]))


def server_lost_during_dialog(binary):
    """The Selection Menu, and the Colours dialog opened from it, are open
    when the server ends: saved, status 0."""
    for keys, title in (([], "Selection Menu"), (["Return"], "Colors")):
        with XSession(window_manager=True) as s:
            s.start_clock(binary)
            win = s.wait_clock_window()
            s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
            wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
            if keys:
                time.sleep(0.2)
                s.run(["xdotool", "key"] + keys)
            wait_for(lambda: s.find_windows(title), 3, "the dialog " + title)
            time.sleep(0.2)
            ends_saved(s, end_server(s), title)


def server_lost_mid_restart(binary):
    """"Thin Border" pressed and the server ended at once, so that the
    restart of the clock window meets the end of the session: the border
    switch is saved, status 0. The server's end comes at a different moment
    of the restart in each round."""
    rounds = int(os.environ.get("ZORVIK_FAULT_ROUNDS", "4"))
    for i in range(rounds):
        with XSession(window_manager=True) as s:
            s.start_clock(binary)
            win = s.wait_clock_window()
            s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
            wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
            time.sleep(0.2)
            s.run(["xdotool", "key", "Return"])
            wait_for(lambda: s.find_windows("Colors"), 3, "the Colours dialog")
            time.sleep(0.2)
            # From "~Save" two tabs reach "Thin Border"; Space presses it.
            s.run(["xdotool", "key", "--delay", "40", "Tab", "Tab", "space"])
            time.sleep(0.01 * i)
            saved = ends_saved(s, end_server(s), "restart round %d" % (i + 1))
            check(saved["PUTINBORDER"] == "01000000",
                  "restart round %d: PUTINBORDER is %s" % (i + 1, saved["PUTINBORDER"]))


# (x, y) stored, far off the screen on every side and at a LONG's ends.
FAR_CASES = [
    ("far right, far down", 100000, -100000),
    ("far left, far up", -100000, 100000),
    ("the largest", 2 ** 31 - 1, 2 ** 31 - 1),
    ("the smallest", -2 ** 31, -2 ** 31),
    ("just past X's range", 32768, 300),
]


def far_position_does_not_wrap(binary):
    """A stored position far off the screen, where no user could reach the
    clock (nor X's 16-bit coordinates hold it): for the run the clock stands
    in the work area's corner, with and without openbox, and the position
    comes back unchanged."""
    for wm in (False, True):
        with XSession(window_manager=wm) as s:
            for name, x, y in FAR_CASES:
                what = "%s%s" % (name, " under openbox" if wm else "")
                s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(x, y)}}))
                s.start_clock(binary)
                win = s.wait_clock_window()
                if wm:  # openbox's own placement comes after the clock's
                    time.sleep(0.3)
                    win = s.window_info(win.wid)
                check(win.x == 0 and win.y + win.height == SCREEN_H,
                      "%s: POSITION (%d,%d) put %r, not in the corner" % (what, x, y, win))
                check(s.stop_clock("TERM") == 0, "%s: non-zero exit: %s" % (what, s.clock_stderr()))
                stored = read_profile(s.profile)["Zorvik"]["POSITION"]
                check(stored == position_bytes(x, y).hex().upper(), "%s: POSITION came back as %s" % (what, stored))


def moved_by_window_manager_then_dragged(binary):
    """The window manager moves the clock (xdotool windowmove); a button-2
    drag then starts from where the window is, and POSITION is the moved
    place plus the drag. The move alone writes nothing."""
    with XSession(window_manager=True) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(100, 100)}}))
        s.start_clock(binary)
        win = s.wait_clock_window()
        before = open(s.profile).read()
        s.run(["xdotool", "windowmove", win.wid, "300", "200"])
        moved = wait_for(lambda: (lambda w: w if w and (w.x, w.y) == (300, 200) else None)(s.window_info(win.wid)),
                         3, "the window manager to move the clock")
        time.sleep(0.3)
        check(open(s.profile).read() == before, "the window manager's move wrote the profile")
        x, y = grip(moved)
        s.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "3"])
        s.run(["xdotool", "mousemove", str(x + 150), str(y - 60)])
        time.sleep(0.2)
        s.run(["xdotool", "mouseup", "3"])
        # PM's y grows upwards from the screen's bottom edge.
        expected = (300 + 150, SCREEN_H - (200 + moved.height) + 60)
        wait_for(lambda: read_profile(s.profile).get("Zorvik", {}).get("POSITION")
                 == position_bytes(*expected).hex().upper(), 3,
                 "POSITION %s after the drag (it holds %s)" % (
                     expected, read_profile(s.profile).get("Zorvik", {}).get("POSITION")))
        dropped = s.window_info(win.wid)
        check((dropped.x, dropped.y) == (450, 200 - 60), "the clock was dropped at %r" % dropped)
        check(s.stop_clock("close") == 0, "non-zero exit")


CASES = {
    "server_lost_during_drag": server_lost_during_drag,
    "server_lost_during_dialog": server_lost_during_dialog,
    "server_lost_mid_restart": server_lost_mid_restart,
    "far_position_does_not_wrap": far_position_does_not_wrap,
    "moved_by_window_manager_then_dragged": moved_by_window_manager_then_dragged,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
