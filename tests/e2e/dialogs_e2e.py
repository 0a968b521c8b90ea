#!/usr/bin/env python3
"""End-to-end: every dialog is whole on the screen when it appears.

Usage: dialogs_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)

Each of the six dialogs is opened from the clock's Selection Menu again and
again under a window manager, and what the screen shows once the dialog has
settled is compared with what it shows after xrefresh has made every window
paint itself again: a dialog whose pels the server dropped (sent before the
window manager had mapped it) shows as a difference, unless the Expose that
follows was handled.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import TestFailure, XSession, check, main, wait_for  # noqa: E402

ROUNDS = int(os.environ.get("ZORVIK_DIALOG_ROUNDS", "3"))

# How each dialog is reached with the keyboard: from the Selection Menu,
# whose focus starts on "Colors..." and whose arrows move along its buttons;
# the format dialog's "Help" lies two buttons right of "Ok", the first tab
# stop after the field. (title, keys in the menu, keys in between, parent)
DIALOGS = (
    ("Selection Menu", [], None),
    ("Colors", ["Return"], None),
    ("Select Displayed Information", ["Right", "Return"], None),
    ("About Zorvik!", ["Right", "Right", "Return"], None),
    ("Help with Zorvik!", ["Right", "Right", "Right", "Right", "Return"], None),
    ("Selected Information Help", ["Right", "Return"],
     ("Select Displayed Information", ["Tab", "Right", "Right", "space"])),
)

# The caret of the format dialog's field blinks: a box this small may differ.
CARET_ALLOWANCE = (4, 40)


def settled(s, win):
    """The dialog's part of the screen once two screenshots a moment apart agree
    (the caret's blink aside)."""
    last = s.clock_region(win)
    deadline = time.monotonic() + 3
    while True:
        time.sleep(0.15)
        now = s.clock_region(win)
        if differing_box(last, now) is None:
            return now
        if time.monotonic() > deadline:
            return now
        last = now


def differing_box(a, b):
    """The smallest box around the pels that differ, allowing a caret's
    blink; None when the two agree."""
    xs, ys = [], []
    for y in range(a.height):
        row_a = a.data[y * a.width * 3:(y + 1) * a.width * 3]
        row_b = b.data[y * b.width * 3:(y + 1) * b.width * 3]
        if row_a == row_b:
            continue
        for x in range(a.width):
            if row_a[x * 3:x * 3 + 3] != row_b[x * 3:x * 3 + 3]:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    if box[2] <= CARET_ALLOWANCE[0] and box[3] <= CARET_ALLOWANCE[1]:
        return None
    return box


def open_from_menu(s, clock, keys, failures):
    """Opens the Selection Menu (checked on the way) and types keys there."""
    s.run(["xdotool", "mousemove", str(clock.x + clock.width // 2), str(clock.y + clock.height // 2),
           "click", "1"])
    check_painted(s, "Selection Menu", failures)
    if keys:
        s.run(["xdotool", "key", "--delay", "40"] + keys)


def dialog_window(s, title):
    ids = s.find_windows(title)
    if len(ids) != 1:
        return None
    info = s.window_info(ids[0])
    return info if info and info.viewable else None


def close_all(s):
    """Escape in each open dialog, the last opened first, once the clock has
    the keyboard: the window manager hands it back when a dialog closes, and
    a loaded machine takes its time. Which of the clock's windows has it is
    the clock's business (i3 leaves it on the clock while a dialog is up;
    the clock gives the keys to its active dialog)."""
    ours = lambda: {w for t in ["Zorvik"] + [d[0] for d in DIALOGS] for w in s.find_windows(t)}  # noqa: E731
    focus = lambda: s.run(["xdotool", "getwindowfocus"], check_status=False).strip()  # noqa: E731
    for title, _, _ in reversed(DIALOGS):
        ids = s.find_windows(title)
        if ids:
            try:
                wait_for(lambda: focus() in ours(), 5, "")
            except TestFailure:
                raise TestFailure("none of the clock's windows has the keyboard but %s" % focus())
            s.key_closes("Escape", title)


def check_painted(s, title, failures):
    win = wait_for(lambda: dialog_window(s, title), 3, "the dialog " + title)
    first = settled(s, win)
    s.run(["xrefresh"])
    again = settled(s, win)
    box = differing_box(first, again)
    if box is not None:
        failures.append("%s: the screen changed at %s (x, y, w, h in the dialog) after xrefresh" % (title, box))


def painted(binary, window_manager, screen):
    with XSession(window_manager=window_manager, screen=screen) as s:
        s.start_clock(binary)
        clock = s.wait_clock_window()
        failures = []
        opens = 0
        for _ in range(ROUNDS):
            for title, keys, inner in DIALOGS:
                open_from_menu(s, clock, keys, failures)
                opens += 1
                if inner:
                    parent, inner_keys = inner
                    wait_for(lambda: dialog_window(s, parent), 3, "the dialog " + parent)
                    time.sleep(0.1)
                    s.run(["xdotool", "key", "--delay", "40"] + inner_keys)
                if keys:
                    check_painted(s, title, failures)
                    opens += 1
                close_all(s)
        check(not failures, "%d of %d opens were not whole on %s at %dx%d:\n%s"
              % (len(failures), opens, window_manager, screen[0], screen[1], "\n".join(failures)))
        check(s.stop_clock("TERM") == 0, "non-zero exit")


CASES = {}
for wm in ("openbox", "fluxbox", "i3"):
    for size in ((1920, 1080), (1024, 768)):
        CASES["painted_%s_%dx%d" % (wm, size[0], size[1])] = (
            lambda binary, wm=wm, size=size: painted(binary, wm, size))

if __name__ == "__main__":
    sys.exit(main(CASES))
