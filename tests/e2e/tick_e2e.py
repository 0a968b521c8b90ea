#!/usr/bin/env python3
"""End-to-end tests of what the clock costs and when it wakes, watched through
strace: the input method waits for the format dialog's entry field, a second
start opens its font without fontconfig's configuration, and the ticks of two
clocks come together just after the wall clock's second.

Usage: tick_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)
"""

import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, check, main, read_profile, require_tools, wait_for  # noqa: E402
from zorvik_e2e import format_buffer, open_dialog  # noqa: E402

# Opening the input method reads the locale's compose table: Xlib finds it
# through compose.dir.
COMPOSE = re.compile(r'openat\(.*"[^"]*(/compose\.dir|/Compose)"')
# A wake-up at the deadline: "<pid> <start> ppoll(...) = 0 (Timeout) <seconds spent>".
TIMEOUT = re.compile(r"^(?:\d+\s+)?(\d+\.\d+) ppoll\(.*= 0 \(Timeout\) <(\d+\.\d+)>$")

# The rule leaves a few ms after the second; strace and a busy machine add
# their own delays. The bound is far from the up to 1 s of a clock whose
# ticks keep the phase of its start.
LATE = 0.25
APART = 0.1


def traced(s, binary, trace, log, extra=()):
    """Starts the clock under strace, tracing the syscalls named; -> the strace
    process (its exit status is the clock's)."""
    require_tools(("strace",))
    out = os.path.join(s.tmp, log)
    p = s.spawn(["strace", "-f", "-e", "trace=" + trace, "-o", out] + list(extra) + [binary],
                env=s.env(), stdout=subprocess.DEVNULL, log=log + ".stderr")
    return p, out


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def input_method_waits_for_the_entry_field(binary):
    """A plain start and the Selection Menu leave the input method closed (no
    compose table read); the format dialog opens it, and text typed into its
    entry field becomes the new format."""
    with XSession(window_manager=True) as s:
        s.clock, log = traced(s, binary, "openat", "openat.log")
        win = s.wait_clock_window()
        time.sleep(1.2)  # a tick or so
        check(not COMPOSE.search(read(log)), "the compose table was read at start-up")

        s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
        wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
        time.sleep(0.2)
        check(not COMPOSE.search(read(log)), "the compose table was read for the Selection Menu")
        s.run(["xdotool", "key", "Escape"])
        wait_for(lambda: not s.find_windows("Selection Menu"), 3, "the Selection Menu to close")

        # "Info..." is one tab after "Colors..."; the field has the focus.
        open_dialog(s, win, ["Tab", "Return"], "Select Displayed Information")
        wait_for(lambda: COMPOSE.search(read(log)), 3, "the format dialog to open the input method")
        s.run(["xdotool", "key", "ctrl+a"])
        s.run(["xdotool", "type", "--delay", "30", "%H:%M"])
        s.run(["xdotool", "key", "Return"])
        wait_for(lambda: not s.find_windows("Select Displayed Information"), 3, "the dialog to close")
        check(s.stop_clock("close") == 0, "non-zero exit: %s" % s.clock_stderr())
        stored = bytes.fromhex(read_profile(s.profile)["Zorvik"]["SELECTINFO"])
        check(stored == format_buffer(b"%H:%M"), "SELECTINFO is %r" % stored[:20])


# fontconfig's configuration: its main file, or one of the rules it includes.
FONT_CONFIGURATION = re.compile(r'openat\(.*"[^"]*/fonts/(fonts\.conf|conf\.d/[^"]*)"')


def second_start_reads_no_font_configuration(binary):
    """The first start asks fontconfig and keeps its answer in the user's
    cache; the next start opens the same font without reading fontconfig's
    configuration, and its window has the same size."""
    with XSession(window_manager=True) as s:
        cache = os.path.join(s.tmp, ".cache", "zorvik", "fonts")
        sizes = []
        for turn, expect_configuration in ((1, True), (2, False)):
            s.clock, log = traced(s, binary, "openat", "openat-%d.log" % turn)
            win = s.wait_clock_window()
            sizes.append((win.width, win.height))
            check(s.stop_clock("close") == 0, "non-zero exit: %s" % s.clock_stderr())
            read_configuration = bool(FONT_CONFIGURATION.search(read(log)))
            check(read_configuration == expect_configuration,
                  "start %d %s fontconfig's configuration" % (turn, "read" if read_configuration else "did not read"))
            check(os.path.isfile(cache), "no font cache at %s after start %d" % (cache, turn))
        check(sizes[0] == sizes[1], "the window's size changed from %r to %r" % tuple(sizes))
        # A configuration file of the user's that appears makes the answer stale.
        os.makedirs(os.path.join(s.tmp, "config", "fontconfig"))
        with open(os.path.join(s.tmp, "config", "fontconfig", "fonts.conf"), "w") as f:
            f.write("<?xml version='1.0'?>\n<fontconfig></fontconfig>\n")
        s.clock, log = traced(s, binary, "openat", "openat-3.log")
        s.wait_clock_window()
        check(s.stop_clock("close") == 0, "non-zero exit: %s" % s.clock_stderr())
        check(FONT_CONFIGURATION.search(read(log)), "a new fonts.conf of the user's was not read")


def wake_phases(log):
    """Where in its second of the wall clock each timed-out wait ended."""
    phases = []
    for line in read(log).splitlines():
        m = TIMEOUT.match(line.strip())
        if m:
            woke = float(m.group(1)) + float(m.group(2))
            phases.append(woke - int(woke))
    return phases


def start_mid_second(s, binary, log):
    """Starts a traced clock half-way through a second of the wall clock, where
    a tick that kept its start's phase would stay."""
    wait = (0.5 - time.time() % 1.0) % 1.0
    time.sleep(wait)
    return traced(s, binary, "ppoll", log, extra=("-ttt", "-T"))


def two_clocks_tick_on_the_second(binary):
    """Two clocks, each started half-way through a second, wake just after
    each second of the wall clock begins, together."""
    with XSession(window_manager=True) as s:
        first, first_log = start_mid_second(s, binary, "first.log")
        wait_for(lambda: len(s.find_windows()) == 1, 5, "the first clock window")
        time.sleep(0.2)
        second, second_log = start_mid_second(s, binary, "second.log")
        wait_for(lambda: len(s.find_windows()) == 2, 5, "two clock windows")
        time.sleep(4.2)
        for _ in range(2):
            s.run(["wmctrl", "-c", "Zorvik"], check_status=False)
            time.sleep(0.3)
        for p in (first, second):
            try:
                check(p.wait(timeout=5) == 0, "a clock did not end with 0")
            except subprocess.TimeoutExpired:
                check(False, "a clock did not end after its close")

        medians = []
        for name, log in (("first", first_log), ("second", second_log)):
            phases = wake_phases(log)
            check(len(phases) >= 3, "the %s clock woke %d times at a deadline in 4 s" % (name, len(phases)))
            # One wake-up that the machine held back is no fault of the rule.
            late = [p for p in phases if p >= LATE]
            check(len(late) <= len(phases) // 4,
                  "the %s clock woke %s after its seconds began" % (name, ["%.3f" % p for p in phases]))
            medians.append(statistics.median(phases))
            print("%s clock woke at %s s after its seconds" % (name, " ".join("%.4f" % p for p in phases)))
        check(abs(medians[0] - medians[1]) < APART,
              "the two clocks wake %.3f s apart within their second" % abs(medians[0] - medians[1]))


CASES = {
    "input_method_waits_for_the_entry_field": input_method_waits_for_the_entry_field,
    "two_clocks_tick_on_the_second": two_clocks_tick_on_the_second,
    "second_start_reads_no_font_configuration": second_start_reads_no_font_configuration,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
