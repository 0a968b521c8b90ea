#!/usr/bin/env python3
"""End-to-end tests of the clock binary on a private Xvfb (and openbox).

Usage: zorvik_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test)
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (DESKTOP, SCREEN_H, SCREEN_W, WHITE, TestFailure, XSession, check,  # noqa: E402
                      encode_profile, main, position_bytes, read_profile, wait_for)

DEFAULT_FORMAT = b"%A, %B %d, at %I:%M:%S%p"
FONT_PIXELS = 13          # 10 points at the 96 dpi of a fresh Xvfb
HEIGHT_MARGIN = 3         # pels added to the text height, none to its width
KEY_BYTES = {"POSITION": 8, "FOREGROUND": 4, "BACKGROUND": 4, "PUTINBORDER": 4, "SELECTINFO": 151}


def format_buffer(text):
    return text + bytes(151 - len(text))


def clock_text(when):
    """The default format as the clock shows it: English, lower-case am/pm."""
    t = time.localtime(when)
    return time.strftime("%A, %B %d, at %I:%M:%S", t) + ("am" if t.tm_hour < 12 else "pm")


def text_width(text):
    """The text's advance width in the clock's default font, measured by
    ImageMagick through FreeType on the font that fontconfig picks."""
    font = subprocess.run(["fc-match", "-f", "%{file}", "sans:pixelsize=%d" % FONT_PIXELS],
                          stdout=subprocess.PIPE, check=True).stdout.decode()
    out = subprocess.run(["convert", "-font", font, "-density", "72", "-pointsize", str(FONT_PIXELS),
                          "label:" + text, "-format", "%w", "info:"],
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    return int(out)


def pixels(img):
    return [img.data[i:i + 3] for i in range(0, len(img.data), 3)]


def ink_columns(img):
    """Columns of an image that hold a pixel darker than mid-grey."""
    return [x for x in range(img.width)
            if any(max(img.pixel(x, y)) < 128 for y in range(img.height))]


def assert_drawn_at(s, win):
    """The screenshot shows the clock's pixels inside win and the desktop
    just outside its visible right and top edges."""
    shot = s.screenshot()
    region = s.clock_region(win, shot)
    check(bytes(DESKTOP) not in set(pixels(region)), "desktop shows through %r" % win)
    right, top = win.x + win.width, win.y - 1
    # A panel (fluxbox's toolbar) may stand beside the clock: only the work
    # area's pels show the desktop.
    area = s.work_area()
    visible_rows = range(max(area[1], win.y), min(area[1] + area[3], win.y + win.height))
    visible_cols = range(max(area[0], win.x), min(area[0] + area[2], win.x + win.width))
    if right < area[0] + area[2]:
        check(all(shot.pixel(right, y) == DESKTOP for y in visible_rows),
              "not desktop just right of %r" % win)
    if area[1] <= top < area[1] + area[3]:
        check(all(shot.pixel(x, top) == DESKTOP for x in visible_cols),
              "not desktop just above %r" % win)
    return shot, region


# ---------------------------------------------------------------- cases

def window_appearance(binary):
    """First start, empty profile, under openbox: title, class, no
    decorations, lower-left corner, exactly text box x (text height + 3)."""
    with XSession(window_manager=True) as s:
        before = time.time()
        s.start_clock(binary)
        win = s.wait_clock_window()
        after = time.time()

        check(s.property(win.wid, "WM_NAME") == 'WM_NAME(STRING) = "Zorvik"',
              "title: %s" % s.property(win.wid, "WM_NAME"))
        check(s.property(win.wid, "WM_CLASS") == 'WM_CLASS(STRING) = "zorvik", "Zorvik"',
              "class: %s" % s.property(win.wid, "WM_CLASS"))
        motif = s.property(win.wid, "_MOTIF_WM_HINTS").split("=")[-1].split(",")
        check(len(motif) == 5 and int(motif[0], 16) & 2 and int(motif[2], 16) == 0,
              "_MOTIF_WM_HINTS does not ask for no decorations: %s" % motif)
        extents = wait_for(lambda: s.property(win.wid, "_NET_FRAME_EXTENTS").partition("=")[2],
                           3, "openbox to set _NET_FRAME_EXTENTS")
        check([int(v) for v in extents.split(",")] == [0, 0, 0, 0],
              "openbox gave the window a frame: _NET_FRAME_EXTENTS =%s" % extents)
        outer = s.window_info(win.wid, frame=True)
        check((outer.x, outer.y, outer.width, outer.height) == (win.x, win.y, win.width, win.height),
              "outer geometry %r differs from the client's %r" % (outer, win))

        check(win.x == 0 and win.y + win.height == SCREEN_H,
              "not at the lower-left corner: %r" % win)
        check(14 <= win.height <= 30, "implausible height for a 13 px font: %r" % win)

        # Width: the text box of the text shown at start-up (within the
        # rounding of the two renderers), with no margin.
        widths = {text_width(clock_text(t)) for t in (before, after)}
        check(any(abs(win.width - w) <= 3 for w in widths),
              "width %d is not the text's width %s" % (win.width, sorted(widths)))

        shot, region = assert_drawn_at(s, win)
        for name, line in (("top row", [region.pixel(x, 0) for x in range(region.width)]),
                           ("bottom row", [region.pixel(x, region.height - 1) for x in range(region.width)])):
            check(all(p == WHITE for p in line), "%s of the window is not all white ground" % name)
        for name, x in (("left", 0), ("right", region.width - 1)):
            column = [region.pixel(x, y) for y in range(region.height)]
            check(column.count(WHITE) >= region.height // 2, "%s column is not white ground" % name)
        # The text fills the width: ink reaches both ends within a glyph's
        # side bearing, so nothing pads the text box.
        ink = ink_columns(region)
        check(ink and ink[0] <= 2 and ink[-1] >= region.width - 4,
              "text ink spans columns %s..%s of %d" % (ink[:1], ink[-1:], region.width))
        rows = [y for y in range(region.height)
                if any(max(region.pixel(x, y)) < 128 for x in range(region.width))]
        check(rows and rows[-1] - rows[0] + 1 <= win.height - HEIGHT_MARGIN,
              "text ink is taller than the window allows: rows %s" % rows)


def first_start_whole(binary, window_manager):
    """First start, empty profile: the clock stands wholly on the screen at
    the lower-left corner of the work area (above fluxbox's toolbar), exactly
    as large as its text asks, under a tiling window manager (i3 floats it
    with a minimum size of its own) as under a stacking one."""
    with XSession(window_manager=window_manager) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        # The window manager's first answer may come a moment after the map.
        time.sleep(0.5)
        win = s.window_info(win.wid)
        check(14 <= win.height <= 30, "%s: implausible height for a 13 px font: %r" % (window_manager, win))
        area = s.work_area()
        check(win.x == area[0] and win.y + win.height == area[1] + area[3],
              "%s: not wholly at the lower-left corner of the work area %s: %r" % (window_manager, area, win))
        outer = s.window_info(win.wid, frame=True)
        check((outer.width, outer.height) == (win.width, win.height),
              "%s: the window manager's frame %r is larger than the clock %r" % (window_manager, outer, win))
        assert_drawn_at(s, win)
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def tiled_by_i3(binary):
    """i3 told to tile the clock gives it the whole screen: the clock draws
    its text at its own size, and the rest of the window shows the window's
    white ground, never what was on the screen before."""
    with XSession(window_manager="i3", wm_config='for_window [class="Zorvik"] floating disable\n') as s:
        s.start_clock(binary)
        win = wait_for(lambda: (lambda w: w if w and w.width > 600 else None)(clock_window(s)), 5,
                       "i3 to tile the clock")
        time.sleep(0.5)
        shot = s.screenshot()
        region = s.clock_region(s.window_info(win.wid), shot)
        colours = set(pixels(region))
        check(bytes(DESKTOP) not in colours, "the desktop shows through the tiled clock")
        # Below the text line and right of it: white ground only.
        below = region.crop(0, 40, region.width, region.height - 40)
        check(set(pixels(below)) == {bytes(WHITE)},
              "the room past the clock's pixels is not white: %s" % sorted(set(pixels(below)))[:5])
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def seconds_tick(binary):
    """Two screenshots 1.2 s apart show different text, changed only at the
    time's end of the line (the date stays)."""
    with XSession() as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        before = time.time()
        first = s.clock_region(win)
        time.sleep(1.2)
        second = s.clock_region(win)
        after = time.time()
        check(first.data != second.data, "the window did not change in 1.2 s")
        changed = [x for x in range(win.width)
                   if any(first.pixel(x, y) != second.pixel(x, y) for y in range(win.height))]
        same_day = time.strftime("%A %B %d", time.localtime(before)) == \
            time.strftime("%A %B %d", time.localtime(after))
        if same_day:
            check(changed[0] >= win.width * 0.6,
                  "columns %d..%d changed; only the time at the end should" % (changed[0], changed[-1]))
        for img in (first, second):
            check(ink_columns(img), "no text in the window")
        check(s.window_info(win.wid).width == win.width, "the window changed its size while ticking")


POSITION_CASES = [
    # (x, y) stored; where the X window's top-left corner must be
    ("inside", 200, 300),
    ("off the left edge", -20, 300),
    ("below the bottom edge", 600, -6),
]


def stored_position(binary, window_manager):
    with XSession(window_manager=window_manager) as s:
        for name, x, y in POSITION_CASES:
            profile = encode_profile({"Zorvik": {"POSITION": position_bytes(x, y)}})
            s.write_profile(profile)
            s.start_clock(binary)
            win = s.wait_clock_window()
            expected = (x, SCREEN_H - y - win.height)
            # A place wholly under a panel (fluxbox's toolbar) is no place
            # to stand: the clock comes to the work area's corner instead.
            ax, ay, aw, ah = s.work_area()
            if (expected[0] >= ax + aw or expected[0] + win.width <= ax
                    or expected[1] >= ay + ah or expected[1] + win.height <= ay):
                expected = (ax, ay + ah - win.height)
            check((win.x, win.y) == expected,
                  "%s: POSITION (%d,%d) put %r, expected top-left %s" % (name, x, y, win, expected))
            assert_drawn_at(s, win)
            check(s.stop_clock("TERM") == 0, "%s: non-zero exit" % name)
            stored = read_profile(s.profile)["Zorvik"]["POSITION"]
            check(stored == position_bytes(x, y).hex().upper(),
                  "%s: POSITION came back as %s" % (name, stored))


def check_saved(profile, expected):
    saved = read_profile(profile).get("Zorvik", {})
    for key, length in KEY_BYTES.items():
        check(key in saved, "%s missing from the profile after exit: %s" % (key, saved))
        check(len(saved[key]) == 2 * length,
              "%s has %d hex digits, expected %d" % (key, len(saved[key]), 2 * length))
        check(saved[key] == expected[key].hex().upper(),
              "%s saved as %s, expected %s" % (key, saved[key], expected[key].hex().upper()))


def close_by_window_manager(binary):
    """wmctrl -c (WM_DELETE_WINDOW) under openbox, empty profile: status 0
    and all five keys with their defaults."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        s.wait_clock_window()
        status = s.stop_clock("close")
        check(status == 0, "exit status %d after WM_DELETE_WINDOW: %s" % (status, s.clock_stderr()))
        check_saved(s.profile, {"POSITION": position_bytes(0, 0),
                                "FOREGROUND": (-1).to_bytes(4, "little", signed=True),
                                "BACKGROUND": (-2).to_bytes(4, "little", signed=True),
                                "PUTINBORDER": bytes(4),
                                "SELECTINFO": format_buffer(DEFAULT_FORMAT)})


def close_by_signal(binary):
    """A stored profile is in force, and after SIGTERM, SIGINT or SIGHUP the
    clock ends with status 0, writes its values back unchanged and keeps
    another application's section and a comment."""
    settings = {"POSITION": position_bytes(100, 50),
                "FOREGROUND": (2).to_bytes(4, "little"),      # red
                "BACKGROUND": (15).to_bytes(4, "little"),     # pale grey
                "PUTINBORDER": bytes(4),
                "SELECTINFO": format_buffer(b"%H:%M:%S")}
    other = {"Other": {"KEEP": b"\x01\x02\x03"}}
    with XSession(window_manager=True) as s:
        for sig in ("TERM", "INT", "HUP"):
            s.write_profile(encode_profile(dict(other, Zorvik=settings), "; kept comment"))
            s.start_clock(binary)
            win = s.wait_clock_window()
            # The stored settings are in force: red text in pale grey cells,
            # and a window fitted to the short format.
            colours = set(pixels(s.clock_region(win)))
            check(bytes((255, 0, 0)) in colours and bytes((204, 204, 204)) in colours,
                  "SIG%s: the stored colours are not drawn" % sig)
            width = text_width(time.strftime("%H:%M:%S"))
            check(abs(win.width - width) <= 3,
                  "SIG%s: width %d does not fit the stored format (%d)" % (sig, win.width, width))
            status = s.stop_clock(sig)
            check(status == 0, "exit status %d after SIG%s: %s" % (status, sig, s.clock_stderr()))
            check_saved(s.profile, settings)
            check(read_profile(s.profile).get("Other") == {"KEEP": "010203"},
                  "SIG%s: the other application's section was lost" % sig)
            with open(s.profile) as f:
                check("; kept comment" in f.read(), "SIG%s: the comment line was lost" % sig)


def caught_signals(pid):
    """The set of signal numbers the process has a handler for, from /proc."""
    try:
        with open("/proc/%d/status" % pid) as f:
            mask = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return set()
    return {n for n in range(1, 65) if mask & (1 << (n - 1))}


def signal_during_start(binary):
    """SIGTERM from 0 to 60 ms after exec, over 100 rounds, which covers every
    step of start-up: no round hangs, the profile is whole after each (left
    alone, or written back with its own values), and every signal that found
    the process able to catch it ends the clock with status 0. Before the
    dynamic loader has mapped the libraries no code of the clock has run, and
    the default action is all there is; those rounds are counted, not failed."""
    settings = {"POSITION": position_bytes(120, 40),
                "FOREGROUND": (2).to_bytes(4, "little"),
                "BACKGROUND": (15).to_bytes(4, "little"),
                "PUTINBORDER": (1).to_bytes(4, "little"),
                "SELECTINFO": format_buffer(b"%H:%M")}
    text = encode_profile({"Other": {"KEEP": b"\x01\x02"}, "Zorvik": settings}, "; kept comment")
    rounds = 100
    failures, before_code = [], 0
    with XSession(window_manager=True) as s:
        for i in range(rounds):
            delay = 0.060 * i / (rounds - 1)
            s.write_profile(text)
            clock = s.start_clock(binary)
            time.sleep(delay)
            catching = signal.SIGTERM in caught_signals(clock.pid)
            clock.send_signal(signal.SIGTERM)
            try:
                status = clock.wait(timeout=5)
            except subprocess.TimeoutExpired:
                raise TestFailure("round %d (%.1f ms): the clock did not end within 5 s" % (i, delay * 1000))
            if not catching:
                before_code += 1
            elif status != 0:
                failures.append("%.1f ms: %s" % (delay * 1000, "killed by signal %d" % -status
                                                 if status < 0 else "status %d" % status))
            check_saved(s.profile, settings)
            check(read_profile(s.profile).get("Other") == {"KEEP": "0102"},
                  "round %d: the other application's section was lost" % i)
            with open(s.profile) as f:
                check("; kept comment" in f.read(), "round %d: the comment line was lost" % i)
        check(not failures, "%d of %d rounds did not end with 0: %s (last stderr: %r)"
              % (len(failures), rounds, ", ".join(failures), s.clock_stderr()))
        check(before_code < rounds // 2, "%d of %d signals came before the handlers: the sweep "
              "missed start-up" % (before_code, rounds))
    print("%d of %d signals came before the handlers were in place" % (before_code, rounds))


def listen_as_silent_server():
    """A TCP listener on loopback at an X display's port that accepts and
    never answers: a client stays inside its connection set-up for ever.
    -> (socket, display name)."""
    for number in range(150, 250):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.bind(("127.0.0.1", 6000 + number))
        except OSError:
            sock.close()
            continue
        sock.listen(4)
        return sock, "127.0.0.1:%d" % number
    raise TestFailure("no free X port on loopback")


def signal_before_display(binary):
    """SIGTERM, SIGINT or SIGHUP while the display is still being opened
    (a server that never answers): the clock ends at once with status 0 and
    leaves the profile and its folder as they were; nothing was loaded, so
    there is nothing to save."""
    with tempfile.TemporaryDirectory(prefix="zorvik-e2e-") as tmp:
        profile = os.path.join(tmp, "system.ini")
        original = encode_profile({"Zorvik": {"POSITION": position_bytes(7, 9)}})
        with open(profile, "w") as f:
            f.write(original)
        server, display = listen_as_silent_server()
        try:
            for name in ("TERM", "INT", "HUP"):
                env = dict(os.environ, DISPLAY=display, SYSTEM_INI=profile, HOME=tmp,
                           USER_INI=os.path.join(tmp, "user.ini"), XDG_CONFIG_HOME=tmp)
                clock = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
                try:
                    server.settimeout(5)
                    try:
                        conn, _ = server.accept()
                    except socket.timeout:
                        raise TestFailure("SIG%s: the clock never connected to %s" % (name, display))
                    with conn:
                        # Connected and waiting for the server's reply, which never comes.
                        time.sleep(0.2)
                        check(clock.poll() is None, "SIG%s: the clock ended before the signal" % name)
                        clock.send_signal(getattr(signal, "SIG" + name))
                        try:
                            status = clock.wait(timeout=2)
                        except subprocess.TimeoutExpired:
                            raise TestFailure("SIG%s: the clock did not end within 2 s" % name)
                finally:
                    if clock.poll() is None:
                        clock.kill()
                        clock.wait()
                err = clock.stderr.read().decode(errors="replace")
                clock.stderr.close()
                check(status == 0, "SIG%s while connecting: %s %r" % (
                    name, "killed by signal %d" % -status if status < 0 else "status %d" % status, err))
                with open(profile) as f:
                    check(f.read() == original, "SIG%s: the profile was changed" % name)
                check(sorted(os.listdir(tmp)) == ["system.ini"],
                      "SIG%s: files left beside the profile: %s" % (name, os.listdir(tmp)))
        finally:
            server.close()


def wait_channel(pid):
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def signal_while_start_waits(binary):
    """A start that waits in a call that never returns (fontconfig opening a
    FIFO where the user's fonts.conf would be, with no cached answer to spare
    it): SIGTERM, SIGINT or SIGHUP ends the clock within a second with status
    0, the profile as it was; nothing loaded had changed, so nothing is lost."""
    original = encode_profile({"Zorvik": {"POSITION": position_bytes(7, 9)}}, "; kept comment")
    with XSession() as s:
        folder = os.path.join(s.tmp, "config", "fontconfig")
        os.makedirs(folder)
        os.mkfifo(os.path.join(folder, "fonts.conf"))
        for name in ("TERM", "INT", "HUP"):
            s.write_profile(original)
            clock = s.start_clock(binary)
            wait_for(lambda: clock.poll() is not None or wait_channel(clock.pid) == "wait_for_partner", 5,
                     "the start to wait in its open of the FIFO")
            check(clock.poll() is None, "SIG%s: the clock ended before the signal: %s" % (name, s.clock_stderr()))
            check(not s.find_windows(), "SIG%s: the window was shown, so the start did not wait" % name)
            clock.send_signal(getattr(signal, "SIG" + name))
            try:
                status = clock.wait(timeout=1)
            except subprocess.TimeoutExpired:
                raise TestFailure("SIG%s: the clock did not end within 1 s" % name)
            check(status == 0, "SIG%s while the start waits: %s %r" % (
                name, "killed by signal %d" % -status if status < 0 else "status %d" % status, s.clock_stderr()))
            with open(s.profile) as f:
                check(f.read() == original, "SIG%s: the profile was changed" % name)


# What chooses the desktop the clock opens: none of it may come from the
# environment the tests were started in.
DESKTOP_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "ZORVIK_BACKEND")


def no_display(binary):
    """Without a reachable X server: a message about the display on stderr,
    a non-zero status, and the profile left as it was."""
    cases = [("DISPLAY unset", None), ("DISPLAY empty", ""), ("no server on :99999", ":99999")]
    with tempfile.TemporaryDirectory(prefix="zorvik-e2e-") as tmp:
        profile = os.path.join(tmp, "system.ini")
        original = encode_profile({"Zorvik": {"POSITION": position_bytes(7, 9)}})
        with open(profile, "w") as f:
            f.write(original)
        for name, display in cases:
            env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
            env.update(SYSTEM_INI=profile, USER_INI=os.path.join(tmp, "user.ini"), HOME=tmp)
            if display is not None:
                env["DISPLAY"] = display
            try:
                r = subprocess.run([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=5)
            except subprocess.TimeoutExpired:
                check(False, "%s: the clock did not end within 5 s" % name)
            err = r.stderr.decode(errors="replace")
            check(r.returncode != 0, "%s: exit status 0" % name)
            check(r.returncode > 0, "%s: killed by signal %d: %s" % (name, -r.returncode, err))
            check("display" in err.lower(), "%s: stderr does not mention the display: %r" % (name, err))
            with open(profile) as f:
                check(f.read() == original, "%s: the profile was changed" % name)


def backend_choice(binary):
    """ZORVIK_BACKEND names the desktop to open, in any case of letters. One
    that is no backend, or that cannot open here, is one line on stderr and
    status 1, the profile left as it was; x11 opens where a server is."""
    cases = [("no such backend", "nonsense", "zorvik_backend=nonsense"),
             ("wayland without a compositor", "wayland", "wayland"),
             ("x11 without a server", "X11", "display")]
    with tempfile.TemporaryDirectory(prefix="zorvik-e2e-") as tmp:
        profile = os.path.join(tmp, "system.ini")
        original = encode_profile({"Zorvik": {"POSITION": position_bytes(7, 9)}})
        with open(profile, "w") as f:
            f.write(original)
        for name, backend, said in cases:
            env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
            env.update(ZORVIK_BACKEND=backend, SYSTEM_INI=profile, USER_INI=os.path.join(tmp, "user.ini"),
                       HOME=tmp, XDG_RUNTIME_DIR=tmp)
            try:
                r = subprocess.run([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=5)
            except subprocess.TimeoutExpired:
                raise TestFailure("%s: the clock did not end within 5 s" % name)
            err = r.stderr.decode(errors="replace")
            check(r.returncode == 1, "%s: status %d, not 1: %r" % (name, r.returncode, err))
            check(err.count("\n") == 1 and err.endswith("\n") and err.startswith("zorvik: "),
                  "%s: not one line of the clock's: %r" % (name, err))
            check(said in err.lower(), "%s: stderr does not mention %s: %r" % (name, said, err))
            with open(profile) as f:
                check(f.read() == original, "%s: the profile was changed" % name)
    with XSession() as s:
        s.start_clock(binary, ZORVIK_BACKEND="x11")
        s.wait_clock_window()
        check(s.stop_clock() == 0, "x11 asked for by name: non-zero exit: %s" % s.clock_stderr())


def drag_with_button_two(binary, window_manager="openbox"):
    """Under a window manager: press mouse button 2 (X's button 3) on the
    clock, move, release; the window stands at the new place and POSITION
    holds it while the clock still runs."""
    with XSession(window_manager=window_manager) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(100, 100)}}))
        s.start_clock(binary)
        win = s.wait_clock_window()
        grab = (win.x + 10, win.y + win.height // 2)
        s.run(["xdotool", "mousemove", str(grab[0]), str(grab[1]), "mousedown", "3"])
        s.run(["xdotool", "mousemove", str(grab[0] + 150), str(grab[1] - 60)])
        time.sleep(0.2)
        s.run(["xdotool", "mouseup", "3"])
        expected_x, expected_y = 100 + 150, 100 + 60  # PM's y grows upwards

        def moved():
            info = s.window_info(win.wid)
            return info if (info.x, info.y) == (expected_x, SCREEN_H - expected_y - win.height) else None

        wait_for(moved, 3, "the clock to stand at the dropped place")
        wait_for(lambda: read_profile(s.profile).get("Zorvik", {}).get("POSITION")
                 == position_bytes(expected_x, expected_y).hex().upper(), 3,
                 "POSITION to be written at once")
        check(s.clock.poll() is None, "the clock ended after the drag")
        check(s.stop_clock("close") == 0, "non-zero exit after the drag")


def clock_window(s):
    """The one mapped window named Zorvik, or None while there is not exactly one."""
    ids = s.find_windows()
    if len(ids) != 1:
        return None
    info = s.window_info(ids[0])
    return info if info and info.viewable else None


def open_dialog(s, win, keys, title):
    """Clicks button 1 on the clock, types keys into the Selection Menu and
    waits for the dialog with the title; -> its window."""
    s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
    wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
    time.sleep(0.2)
    s.run(["xdotool", "key", "--delay", "60"] + keys)
    wait_for(lambda: s.find_windows(title), 3, "the dialog " + title)
    time.sleep(0.2)
    return s.window_info(s.find_windows(title)[0])


def colour_count(s, win, rgb):
    return pixels(s.clock_region(win)).count(bytes(rgb))


def colours_pick_cancel_and_border(binary):
    """Colors...: a background pick shows on the clock at the next tick while
    the dialog is open, Escape brings the white back; "Thin Border" restarts
    the clock with a border, at the same lower-left corner."""
    yellow = (255, 255, 0)
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        check(colour_count(s, win, yellow) == 0, "yellow before any pick")
        # focus starts on "Colors..."; in the dialog on "~Save": four tabs
        # reach the background set, whose white cell (1,8) is selected; two
        # steps left pick yellow (1,6).
        open_dialog(s, win, ["Return"], "Colors")
        s.run(["xdotool", "key", "--delay", "60", "Tab", "Tab", "Tab", "Tab", "Left", "Left"])
        wait_for(lambda: colour_count(s, win, yellow) > win.width * 4, 3,
                 "the picked background on the clock")
        s.run(["xdotool", "key", "Escape"])
        wait_for(lambda: not s.find_windows("Colors"), 3, "the dialog to close")
        wait_for(lambda: colour_count(s, win, yellow) == 0, 3, "the white cells to come back")

        # "Thin Border": two tabs from "~Save", then Space.
        open_dialog(s, win, ["Return"], "Colors")
        s.run(["xdotool", "key", "--delay", "60", "Tab", "Tab", "space"])
        bordered = wait_for(lambda: (lambda w: w if w and w.wid != win.wid else None)(clock_window(s)), 5,
                            "the restarted clock")
        check(not s.find_windows("Colors") and not s.find_windows("Selection Menu"),
              "dialogs left after the restart")
        check(bordered.width == win.width + 1 and bordered.height == win.height + 1,
              "bordered %r is not one border larger than %r" % (bordered, win))
        check(bordered.x == win.x and bordered.y + bordered.height == win.y + win.height,
              "the lower-left corner moved: %r -> %r" % (win, bordered))
        edge = s.screenshot().pixel(bordered.x, bordered.y + bordered.height // 2)
        check(tuple(edge) == (128, 128, 128), "no dark-grey border pel at the left edge: %r" % (edge,))
        check(read_profile(s.profile)["Zorvik"]["PUTINBORDER"] == "01000000", "PUTINBORDER not saved")
        check(s.stop_clock("close") == 0, "non-zero exit")


def colours_dialog_dragged_by_its_title(binary):
    """Under openbox: the Colours dialog opened from the clock's menu moves
    when button 1 drags its title bar, shows its active title bar at the new
    place, and its Cancel closes it there."""
    dark_blue = (0, 0, 128)
    with XSession(window_manager=True) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(300, 300)}}))
        s.start_clock(binary)
        win = s.wait_clock_window()
        dialog = open_dialog(s, win, ["Return"], "Colors")
        grip = (dialog.x + dialog.width // 2, dialog.y + 6)   # below the one-pel border
        check(s.screenshot().pixel(*grip) == dark_blue, "no active title bar at %r of %r" % (grip, dialog))
        dx, dy = 180, 90
        s.run(["xdotool", "mousemove", str(grip[0]), str(grip[1]), "mousedown", "1"])
        for step in (1, 2, 3):
            s.run(["xdotool", "mousemove", str(grip[0] + dx * step // 3), str(grip[1] + dy * step // 3)])
            time.sleep(0.05)
        time.sleep(0.2)
        s.run(["xdotool", "mouseup", "1"])
        wid = dialog.wid

        def moved():
            info = s.window_info(wid)
            return info if info and (info.x, info.y) == (dialog.x + dx, dialog.y + dy) else None

        after = wait_for(moved, 3, "the dialog to stand where it was dropped (from %r)" % dialog)
        check((after.width, after.height) == (dialog.width, dialog.height), "the dialog changed size: %r" % after)
        wait_for(lambda: s.screenshot().pixel(after.x + 3, after.y + 6) == dark_blue, 3,
                 "the title bar painted active at the new place")
        # "~Cancel" spans (49, 4) to (89, 18) in dialog units of a body 177
        # by 160 units under a title bar of about 20 pels.
        ux, uy = after.width / 177.0, (after.height - 20) / 160.0
        cancel = (after.x + int(69 * ux), after.y + after.height - 1 - int(11 * uy))
        s.run(["xdotool", "mousemove", str(cancel[0]), str(cancel[1]), "click", "1"])
        wait_for(lambda: not s.find_windows("Colors"), 3, "Cancel to close the dialog")
        check(s.clock.poll() is None, "the clock ended after the move")
        check(s.stop_clock("close") == 0, "non-zero exit")


def border_switch_soak(binary):
    """Many border switches in one process: the window list holds one clock,
    and the process's descriptors and the server's windows stay flat."""
    rounds = int(os.environ.get("ZORVIK_SOAK_ROUNDS", "40"))
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()

        def counts():
            fds = len(os.listdir("/proc/%d/fd" % s.clock.pid))
            tree = s.run(["xwininfo", "-root", "-tree"])
            return fds, tree.count("\n")

        seen = []
        for i in range(rounds):
            open_dialog(s, win, ["Return"], "Colors")
            s.run(["xdotool", "key", "--delay", "40", "Tab", "Tab", "space"])
            win = wait_for(lambda: (lambda w: w if w and w.wid != win.wid else None)(clock_window(s)), 5,
                           "the clock after switch %d" % (i + 1))
            wait_for(lambda: not s.find_windows("Colors"), 3, "the dialog to go")
            if i % 2 == 1:
                seen.append(counts())
        check(len(set(seen[1:])) == 1, "descriptors/windows grew over the switches: %s" % seen)
        check(s.stop_clock("close") == 0, "non-zero exit")


def new_format_refits_and_stays(binary):
    """Info...: select all, type %H:%M:%S, Enter; at the next tick the clock
    shrinks to the new text at the same lower-left corner; after a close and
    a new start it shows the new format."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        # "Info..." is one tab after "Colors..."; the field has the focus.
        open_dialog(s, win, ["Tab", "Return"], "Select Displayed Information")
        s.run(["xdotool", "key", "ctrl+a"])
        s.run(["xdotool", "type", "--delay", "30", "%H:%M:%S"])
        s.run(["xdotool", "key", "Return"])
        short = text_width(time.strftime("%H:%M:%S"))
        small = wait_for(lambda: (lambda w: w if w and abs(w.width - short) <= 3 else None)(
            s.window_info(win.wid)), 3, "the clock to refit to the new format")
        check(small.x == win.x and small.y + small.height == win.y + win.height,
              "the lower-left corner moved: %r -> %r" % (win, small))
        check(s.stop_clock("close") == 0, "non-zero exit")
        stored = bytes.fromhex(read_profile(s.profile)["Zorvik"]["SELECTINFO"])
        check(stored == format_buffer(b"%H:%M:%S"), "SELECTINFO is %r" % stored[:20])
        s.start_clock(binary)
        again = s.wait_clock_window()
        check(abs(again.width - short) <= 3, "the next start is %d wide, not the new format's %d"
              % (again.width, short))
        check(s.stop_clock("close") == 0, "non-zero exit")


def entry_field_rows(img):
    """The rows of a dialog's screenshot that cross its entry field, the one
    white area on its pale grey, and where a long run of white starts in
    them."""
    rows = []
    for y in range(img.height):
        run = start = 0
        for x in range(img.width):
            if img.pixel(x, y) == (255, 255, 255):
                if run == 0:
                    start = x
                run += 1
                if run >= 100:
                    rows.append((y, start))
                    break
            else:
                run = 0
    return rows


def format_overtype_and_double_click(binary):
    """Info...: Insert switches to overtype, so "%H" at the start replaces
    "%A"; Insert again, a double click on the first word selects it and "%M"
    typed replaces it; Enter stores the result."""
    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        dialog = open_dialog(s, win, ["Tab", "Return"], "Select Displayed Information")
        s.run(["xdotool", "key", "--delay", "40", "Home", "Insert"])
        s.run(["xdotool", "type", "--delay", "30", "%H"])
        s.run(["xdotool", "key", "Insert"])
        time.sleep(0.2)
        dialog = s.window_info(dialog.wid)
        rows = entry_field_rows(s.screenshot().crop(dialog.x, dialog.y, dialog.width, dialog.height))
        check(rows, "no entry field on the dialog")
        # the text cuts the white of the middle rows short: the field's left
        # is where the white starts furthest left
        y, left = rows[len(rows) // 2][0], min(start for _, start in rows)
        # a few pels into the text: inside its first word
        s.run(["xdotool", "mousemove", str(dialog.x + left + 5), str(dialog.y + y),
               "click", "--repeat", "2", "--delay", "80", "1"])
        time.sleep(0.2)
        s.run(["xdotool", "type", "--delay", "30", "%M"])
        s.run(["xdotool", "key", "Return"])
        wait_for(lambda: not s.find_windows("Select Displayed Information"), 3, "the dialog to go")
        check(s.stop_clock("close") == 0, "non-zero exit")
        stored = bytes.fromhex(read_profile(s.profile)["Zorvik"]["SELECTINFO"])
        check(stored == format_buffer(b"%M %B %d, at %I:%M:%S%p"), "SELECTINFO is %r" % stored[:30])


def server_goes_away(binary):
    """When the X server ends under the running clock, the clock saves its
    settings and ends with status 0, like after a close."""
    with XSession(window_manager=False) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(40, 30)}}))
        s.start_clock(binary)
        s.wait_clock_window()
        s.xvfb.terminate()
        s.xvfb.wait(timeout=5)
        try:
            status = s.clock.wait(timeout=5)
        except subprocess.TimeoutExpired:
            check(False, "the clock did not end after its X server went away")
        check(status == 0, "exit status %d after the server went away: %s" % (status, s.clock_stderr()))
        saved = read_profile(s.profile).get("Zorvik", {})
        check(set(saved) == set(KEY_BYTES), "keys after the server went away: %s" % sorted(saved))
        check(saved["POSITION"] == position_bytes(40, 30).hex().upper(), "POSITION changed: %s" % saved)


def two_clocks_side_by_side(binary):
    """A second copy runs beside the first on the same display and profile;
    closing one leaves the other ticking, and both save on their way out."""
    with XSession(window_manager=True) as s:
        first = s.start_clock(binary)
        s.wait_clock_window()
        second = s.spawn([binary], env=s.env(), stdout=subprocess.DEVNULL, log="second.stderr")
        wait_for(lambda: len(s.find_windows()) == 2, 5, "two clock windows")
        second.send_signal(signal.SIGTERM)
        check(second.wait(timeout=5) == 0, "the second copy did not end with 0")
        wait_for(lambda: len(s.find_windows()) == 1, 3, "the second window to go")
        check(first.poll() is None, "the first copy ended with the second")
        check(s.stop_clock("TERM") == 0, "the first copy did not end with 0")
        check(set(read_profile(s.profile).get("Zorvik", {})) == set(KEY_BYTES), "keys missing after both ended")


def held_keys_press_once(binary):
    """Return held on "Colors..." (the server repeats it) opens the Colours
    dialog once and does not press its "~Save"; Space held on "~Save" saves
    once, when it comes up."""
    def saved_keys():
        return set(read_profile(s.profile).get("Zorvik", {})) if os.path.exists(s.profile) else set()

    with XSession(window_manager=True) as s:
        s.start_clock(binary)
        win = s.wait_clock_window()
        s.run(["xdotool", "mousemove", str(win.x + win.width // 2), str(win.y + win.height // 2), "click", "1"])
        wait_for(lambda: s.find_windows("Selection Menu"), 3, "the Selection Menu")
        time.sleep(0.2)
        s.run(["xdotool", "keydown", "Return"])
        time.sleep(1.5)  # well past the server's repeat delay
        s.run(["xdotool", "keyup", "Return"])
        wait_for(lambda: s.find_windows("Colors"), 3, "the Colours dialog")
        time.sleep(0.3)
        check(s.find_windows("Colors"), "the Colours dialog closed under the held Return")
        check(not saved_keys(), "\"~Save\" was pressed by the held Return: %s" % sorted(saved_keys()))

        s.run(["xdotool", "keydown", "space"])
        time.sleep(1.5)
        check(s.find_windows("Colors") and not saved_keys(), "\"~Save\" pressed before Space came up")
        s.run(["xdotool", "keyup", "space"])
        wait_for(lambda: not s.find_windows("Colors"), 3, "the dialog to close on the release")
        check(saved_keys() == set(KEY_BYTES), "keys after the save: %s" % sorted(saved_keys()))
        check(s.clock.poll() is None, "the clock ended")
        check(s.stop_clock("close") == 0, "non-zero exit")


CASES = {
    "held_keys_press_once": held_keys_press_once,
    "two_clocks_side_by_side": two_clocks_side_by_side,
    "server_goes_away": server_goes_away,
    "colours_pick_cancel_and_border": colours_pick_cancel_and_border,
    "border_switch_soak": border_switch_soak,
    "new_format_refits_and_stays": new_format_refits_and_stays,
    "format_overtype_and_double_click": format_overtype_and_double_click,
    "drag_with_button_two": drag_with_button_two,
    "drag_with_button_two_i3": lambda b: drag_with_button_two(b, "i3"),
    "first_start_whole_i3": lambda b: first_start_whole(b, "i3"),
    "tiled_by_i3": tiled_by_i3,
    "first_start_whole_fluxbox": lambda b: first_start_whole(b, "fluxbox"),
    "colours_dialog_dragged_by_its_title": colours_dialog_dragged_by_its_title,
    "window_appearance": window_appearance,
    "seconds_tick": seconds_tick,
    "position_openbox": lambda b: stored_position(b, window_manager=True),
    "position_bare": lambda b: stored_position(b, window_manager=False),
    "position_fluxbox": lambda b: stored_position(b, window_manager="fluxbox"),
    "position_i3": lambda b: stored_position(b, window_manager="i3"),
    "close_by_window_manager": close_by_window_manager,
    "close_by_signal": close_by_signal,
    "signal_during_start": signal_during_start,
    "signal_before_display": signal_before_display,
    "signal_while_start_waits": signal_while_start_waits,
    "no_display": no_display,
    "backend_choice": backend_choice,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
