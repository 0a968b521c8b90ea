#!/usr/bin/env python3
"""End-to-end tests of what the clock costs and when it wakes, watched through
strace: the input method waits for the format dialog's entry field, a second
start opens its font without fontconfig's configuration, and the ticks of two
clocks come together just after the wall clock's second.

Usage: tick_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (TestFailure, XSession, check, encode_profile, main, position_bytes,  # noqa: E402
                      read_profile, require_tools, wait_for)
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


def cache_unescape(field):
    return (field.replace("%09", "\t").replace("%0A", "\n").replace("%0D", "\r")
            .replace("%25", "%"))


def cache_escape(field):
    return (field.replace("%", "%25").replace("\t", "%09").replace("\n", "%0A")
            .replace("\r", "%0D"))


def state_text(path):
    """A path's state as the font cache records it (a link's own)."""
    st = os.lstat(path)
    return "%d:%d:%o:%d:%d.%09d:%d.%09d" % (
        st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtime_ns // 10**9, st.st_mtime_ns % 10**9,
        st.st_ctime_ns // 10**9, st.st_ctime_ns % 10**9)


def pattern_text(value):
    """A value as fontconfig's text form of a pattern writes it."""
    for c in "\\:,=":
        value = value.replace(c, "\\" + c)
    return value


def cache_entries(cache):
    """The font cache's lines, and the fields of its one entry."""
    with open(cache) as f:
        lines = f.read().splitlines()
    entries = [i for i, line in enumerate(lines) if line.startswith("entry\t")]
    check(len(entries) == 1, "%d entries in the font cache" % len(entries))
    fields = lines[entries[0]].split("\t")
    check(len(fields) == 13, "an entry of %d fields in the font cache" % len(fields))
    return lines, entries[0], fields


def vouch_for(cache, path):
    """Makes the font cache's entry name path as its face's file, with a
    record of path's own: a cache as valid as the clock's but for what the
    file is."""
    lines, at, fields = cache_entries(cache)
    before = cache_unescape(fields[9])
    prepared = cache_unescape(fields[8])
    check("file=" + pattern_text(before) in prepared, "the entry's pattern names no file: %r" % prepared)
    prepared = prepared.replace("file=" + pattern_text(before), "file=" + pattern_text(path))
    real = os.path.realpath(path)
    fields[8:13] = [cache_escape(v) for v in (prepared, path, state_text(path), real, state_text(real))]
    lines[at] = "\t".join(fields)
    with open(cache, "w") as f:
        f.write("\n".join(lines) + "\n")


def font_cache_naming_a_fifo(binary):
    """A font cache whose entry names a FIFO as its face's file, in a cache
    that is otherwise valid (as a control shows: the same entry naming a copy
    of the font is used without fontconfig's configuration): the clock
    starts without opening the FIFO, draws what fontconfig gives, as without
    a cache, and ends on SIGTERM."""
    profile = encode_profile({"Zorvik": {"POSITION": position_bytes(40, 30), "SELECTINFO": format_buffer(b"Zorvik 12:34")}})
    with XSession(window_manager=True) as s:
        cache = os.path.join(s.tmp, ".cache", "zorvik", "fonts")

        def start(log):
            s.write_profile(profile)
            s.clock, out = traced(s, binary, "openat", log)
            win = s.wait_clock_window()
            return win, s.clock_region(win).data, out

        win, expected, _ = start("openat-1.log")
        check(s.stop_clock("close") == 0, "non-zero exit: %s" % s.clock_stderr())
        check(os.path.isfile(cache), "no font cache at %s" % cache)

        copy = os.path.join(s.tmp, "copy.ttf")
        shutil.copyfile(cache_unescape(cache_entries(cache)[2][9]), copy)
        vouch_for(cache, copy)
        copy_win, drawn, log = start("openat-2.log")
        check(s.stop_clock("close") == 0, "non-zero exit: %s" % s.clock_stderr())
        check(not FONT_CONFIGURATION.search(read(log)), "the entry naming a copy of the font was not used")
        check((copy_win.width, copy_win.height, drawn) == (win.width, win.height, expected),
              "the copy of the font drew other pixels")

        fifo = os.path.join(s.tmp, "face.fifo")
        os.mkfifo(fifo)
        vouch_for(cache, fifo)
        fifo_win, drawn, log = start("openat-3.log")
        trace = read(log)
        opens = [line for line in trace.splitlines() if '"%s"' % fifo in line]
        check(all("O_NONBLOCK" in line for line in opens), "the FIFO was opened to wait: %s" % opens)
        check(FONT_CONFIGURATION.search(trace), "fontconfig was not asked")
        check((fifo_win.width, fifo_win.height, drawn) == (win.width, win.height, expected),
              "the clock drew other pixels than fontconfig's face gives")
        # The signal goes to the clock, not to strace, whose status is the clock's.
        with open("/proc/%d/task/%d/children" % (s.clock.pid, s.clock.pid)) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
        try:
            status = s.clock.wait(timeout=2)
        except subprocess.TimeoutExpired:
            raise TestFailure("the clock did not end within 2 s of SIGTERM")
        check(status == 0, "exit status %d after SIGTERM: %s" % (status, s.clock_stderr()))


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


def mapped_files(pid):
    """The files a process has mapped, by name."""
    with open("/proc/%d/maps" % pid) as f:
        return {os.path.basename(line.split()[5]) for line in f if len(line.split()) > 5}


def x11_start_maps_no_wayland(binary):
    """A start on X11 maps neither the Wayland backend's module nor its
    libraries; one where WAYLAND_DISPLAY names no compositor loads the module,
    finds nothing there and opens on X11, saying nothing."""
    wayland = re.compile(r"^(wayland\.so|libwayland-client\.so.*|libxkbcommon\.so.*)$")
    with XSession() as s:
        for name, extra in (("without WAYLAND_DISPLAY", {}),
                            ("with WAYLAND_DISPLAY naming no compositor", {"WAYLAND_DISPLAY": "zorvik-e2e-none",
                                                                           "XDG_RUNTIME_DIR": s.tmp})):
            s.start_clock(binary, **extra)
            s.wait_clock_window()
            mapped = sorted(f for f in mapped_files(s.clock.pid) if wayland.match(f))
            check(s.stop_clock() == 0, "%s: non-zero exit: %s" % (name, s.clock_stderr()))
            check(not s.clock_stderr(), "%s: the clock said %r" % (name, s.clock_stderr()))
            if not extra:
                check(not mapped, "%s: the clock on X11 mapped %s" % (name, mapped))
            else:
                check("wayland.so" in mapped, "%s: the module was not loaded (%s)" % (name, mapped))


CASES = {
    "x11_start_maps_no_wayland": x11_start_maps_no_wayland,
    "input_method_waits_for_the_entry_field": input_method_waits_for_the_entry_field,
    "two_clocks_tick_on_the_second": two_clocks_tick_on_the_second,
    "second_start_reads_no_font_configuration": second_start_reads_no_font_configuration,
    "font_cache_naming_a_fifo": font_cache_naming_a_fifo,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
