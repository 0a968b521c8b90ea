#!/usr/bin/env python3
"""End-to-end: the clock on a desktop of two monitors (a nested Xephyr of two
screens joined by Xinerama, on an Xvfb).

Usage: monitors_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)

The left monitor is 1280x800 and the right one 1280x1024, top-aligned, so
the screen's lower-left corner lies below the left monitor, where nothing is
shown.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (XSession, check, encode_profile, main, position_bytes,  # noqa: E402
                      read_profile, wait_for)

LEFT, RIGHT = (1280, 800), (1280, 1024)
HEADS = [LEFT, RIGHT]
SCREEN_H = max(LEFT[1], RIGHT[1])


def stored_position(s):
    return read_profile(s.profile).get("Zorvik", {}).get("POSITION")


def first_start_on_the_primary_monitor(binary):
    """No stored place: the clock stands at the lower-left corner of the
    primary (the first) monitor, not at the screen's corner below it."""
    with XSession(window_manager=True, heads=HEADS) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        check(win.x == 0 and win.y + win.height == LEFT[1],
              "not at the left monitor's lower-left corner: %r" % win)
        check(s.stop_clock("TERM") == 0, "non-zero exit")
        check(stored_position(s) == position_bytes(0, SCREEN_H - LEFT[1]).hex().upper(),
              "POSITION %s" % stored_position(s))


def menu_at(s, x, y):
    s.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    ids = wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
    time.sleep(0.3)
    menu = s.window_info(ids[0])
    s.key_closes("Escape", "Selection Menu")
    return menu


def dialog_keeps_to_the_pointers_monitor(binary):
    """The Selection Menu opened from the clock at the inner edge of either
    monitor stands wholly on that monitor, where openbox leaves it."""
    with XSession(window_manager=True, heads=HEADS) as s:
        # The clock across the seam between the two monitors.
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(LEFT[0] - 100, 500)}}))
        s.start_clock(binary)
        win = s.wait_clock_window()
        y = win.y + win.height // 2
        left = menu_at(s, LEFT[0] - 3, y)
        check(left.x >= 0 and left.x + left.width <= LEFT[0],
              "the menu from the left monitor's edge is not on it: %r" % left)
        right = menu_at(s, LEFT[0] + 3, y)
        check(right.x >= LEFT[0] and right.x + right.width <= LEFT[0] + RIGHT[0],
              "the menu from the right monitor's edge is not on it: %r" % right)
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def lost_clock_comes_to_the_primary_corner(binary):
    """A place on the right monitor, and a start on one monitor: the clock
    stands in the corner for this run (under openbox, fluxbox and with no
    window manager alike) and POSITION is left as it was."""
    far = position_bytes(1500, 300)
    for wm in (False, "openbox", "fluxbox"):
        with XSession(window_manager=wm, screen=LEFT) as s:
            s.write_profile(encode_profile({"Zorvik": {"POSITION": far}}))
            s.start_clock(binary)
            win = s.wait_clock_window()
            time.sleep(0.3)
            win = s.window_info(win.wid)
            area = s.work_area()
            check(win.x == area[0] and win.y + win.height == area[1] + area[3],
                  "%s: the lost clock is not at the work area's corner %s: %r" % (wm, area, win))
            check(s.stop_clock("TERM") == 0, "non-zero exit")
            check(stored_position(s) == far.hex().upper(), "%s: POSITION became %s" % (wm, stored_position(s)))


def monitor_goes_away_while_running(binary):
    """The screen shrinks under the running clock (its monitor unplugged):
    the clock stays where it is and keeps running; the next start finds it
    and puts it in the corner, with POSITION unchanged."""
    with XSession(window_manager=False, heads=[(2560, 800)]) as s:
        far = position_bytes(1500, 300)
        s.write_profile(encode_profile({"Zorvik": {"POSITION": far}}))
        s.start_clock(binary)
        win = s.wait_clock_window()
        check(win.x == 1500, "not at its stored place: %r" % win)
        s.resize_nested(1280, 800)
        wait_for(lambda: "1280x800" in s.run(["xdpyinfo"]), 3, "the screen to shrink")
        time.sleep(1.2)
        check(s.clock.poll() is None, "the clock ended when the screen shrank")
        stayed = s.window_info(win.wid)
        check((stayed.x, stayed.y) == (win.x, win.y), "the clock moved: %r -> %r" % (win, stayed))
        check(s.stop_clock("TERM") == 0, "non-zero exit")
        check(stored_position(s) == far.hex().upper(), "POSITION became %s" % stored_position(s))

        s.start_clock(binary)
        again = s.wait_clock_window()
        check(again.x == 0 and again.y + again.height == 800, "the next start left it lost: %r" % again)
        check(s.stop_clock("TERM") == 0, "non-zero exit")
        check(stored_position(s) == far.hex().upper(), "POSITION became %s" % stored_position(s))


CASES = {
    "first_start_on_the_primary_monitor": first_start_on_the_primary_monitor,
    "dialog_keeps_to_the_pointers_monitor": dialog_keeps_to_the_pointers_monitor,
    "lost_clock_comes_to_the_primary_corner": lost_clock_comes_to_the_primary_corner,
    "monitor_goes_away_while_running": monitor_goes_away_while_running,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
