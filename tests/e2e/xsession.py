"""A private X session for end-to-end tests of the clock binary.

XSession starts its own Xvfb (the server picks a free display and reports it
through -displayfd, so tests can run in parallel), optionally openbox, and
runs the clock with a fresh profile file in a temporary directory. Every
child is ended by its PID when the session closes, and dies with the test if
the test itself is killed (PR_SET_PDEATHSIG).

Also here: polling, xwininfo/xprop parsing, root-window screenshots as RGB
pixel grids, and reading and writing profile files.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768
DESKTOP = (0x20, 0x60, 0xA0)   # root background set by the session
WHITE = (255, 255, 255)

REQUIRED_TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl",
                  "import", "display", "convert", "fc-match")

# The window managers a session can run: a stacking one (openbox, fluxbox)
# or a tiling one (i3, with no bar: the clock floats).
WINDOW_MANAGERS = ("openbox", "fluxbox", "i3")


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def require_tools(tools=REQUIRED_TOOLS):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise TestFailure("missing tools: %s (Debian: xvfb openbox xdotool wmctrl "
                          "x11-utils imagemagick fontconfig)" % " ".join(missing))


# The machines that run these tests are shared, and a loaded one may take
# several times as long as an idle one to map, focus or close a window. Every
# wait is given that much more; it still ends the moment its thing happens.
LOADED_MACHINE_ALLOWANCE = 3


def wait_for(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something true; returns that value."""
    timeout *= LOADED_MACHINE_ALLOWANCE
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TestFailure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # PR_SET_PDEATHSIG = 1: SIGKILL this child when the test process dies.
    _libc.prctl(1, signal.SIGKILL, 0, 0, 0)


def _on_signal(signum, _frame):
    raise SystemExit(128 + signum)


def end_children(children):
    """Ends each child still running, the last started first, by its PID."""
    for p in reversed(children):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    children.clear()


def install_signal_cleanup():
    """Turns SIGTERM/SIGINT/SIGHUP into SystemExit so that every session's
    cleanup (finally / __exit__) runs when ctest stops the test."""
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, _on_signal)


class Window:
    """xwininfo's view of one window."""

    def __init__(self, wid, x, y, width, height, viewable):
        self.wid, self.x, self.y = wid, x, y
        self.width, self.height, self.viewable = width, height, viewable

    def __repr__(self):
        return "window %s %dx%d at (%d,%d)%s" % (self.wid, self.width, self.height,
                                                 self.x, self.y, "" if self.viewable else " unmapped")


class Image:
    """An RGB pixel grid (from a PPM)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            start = (row * self.width + x) * 3
            rows.append(self.data[start:start + w * 3])
        return Image(w, h, b"".join(rows))


def parse_ppm(blob):
    # P6 header: magic, width, height, maxval, then one whitespace byte.
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", blob)
    check(m is not None, "screenshot is not a binary PPM")
    width, height, maxval = (int(g) for g in m.groups())
    check(maxval == 255, "screenshot has %d levels, expected 8-bit" % maxval)
    data = blob[m.end():m.end() + width * height * 3]
    check(len(data) == width * height * 3, "screenshot is truncated")
    return Image(width, height, data)


def encode_profile(sections, extra_text=""):
    """sections: {application: {key: bytes}} -> profile file text."""
    lines = [extra_text] if extra_text else []
    for app, keys in sections.items():
        lines.append("[%s]" % app)
        lines.extend("%s=%s" % (k, v.hex().upper()) for k, v in keys.items())
    return "\n".join(lines) + "\n"


def read_profile(path):
    """-> {application: {key: hex text}}; comment lines are skipped."""
    result, section = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = result.setdefault(line[1:-1], {})
            elif "=" in line and section is not None:
                key, value = line.split("=", 1)
                section[key] = value
    return result


def position_bytes(x, y):
    return struct.pack("<ii", x, y)


class XSession:
    """with XSession(window_manager=True) as s: s.start_clock(binary) ...

    window_manager: False for none, True for openbox, or a name from
    WINDOW_MANAGERS; screen: the Xvfb screen's (width, height); heads: the
    monitors' sizes, left to right, for a nested Xephyr of that many
    screens joined by Xinerama (the screen is then all of them)."""

    def __init__(self, window_manager=False, screen=(SCREEN_W, SCREEN_H), wm_config="", heads=None):
        self.window_manager = "openbox" if window_manager is True else window_manager
        check(not self.window_manager or self.window_manager in WINDOW_MANAGERS,
              "unknown window manager %r" % (self.window_manager,))
        self.heads = heads
        if heads:
            screen = (sum(w for w, _ in heads), max(h for _, h in heads))
        self.width, self.height = screen
        # The Xvfb under a nested server is a little larger than its window.
        self.host_width, self.host_height = (screen[0] + 64, screen[1] + 64) if heads else screen
        self.wm_config = wm_config   # lines added to i3's configuration
        self.children = []          # every Popen we started, ended by PID
        self.tmp = tempfile.mkdtemp(prefix="zorvik-e2e-")
        self.profile = os.path.join(self.tmp, "system.ini")
        self.display = None
        self.clock = None

    # ----------------------------------------------------------- lifecycle
    def __enter__(self):
        try:
            require_tools()
            if self.heads:
                require_tools(("Xephyr",))
            if self.window_manager:
                require_tools((self.window_manager,))
            self._start_server()
            if self.window_manager == "openbox":
                self._start_openbox()
            elif self.window_manager:
                self._start_window_manager()
            self._paint_desktop()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        end_children(self.children)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def env(self, **extra):
        # The clock goes to this X server whatever desktop the tests run on.
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "ZORVIK_BACKEND")}
        env.update(DISPLAY=self.display or "", SYSTEM_INI=self.profile,
                   USER_INI=os.path.join(self.tmp, "user.ini"),
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   HOME=self.tmp, LC_ALL="C")
        env.update(extra)
        return env

    def spawn(self, argv, log=None, **kwargs):
        """Starts a child whose stderr goes to the log file of that name."""
        if log:
            with open(os.path.join(self.tmp, log), "w") as f:
                p = subprocess.Popen(argv, preexec_fn=_die_with_parent, stderr=f, **kwargs)
        else:
            p = subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)
        self.children.append(p)
        return p

    def _start_server(self):
        self.display = self._start_display(
            ["Xvfb", "-screen", "0", "%dx%dx24" % (self.host_width, self.host_height), "-nolisten", "tcp",
             "-noreset"],   # keep the desktop when the last client goes
            "xvfb.log", os.environ)
        self.xvfb = self.children[-1]
        self.host_display = self.display
        if self.heads:
            # A nested server with a screen for each head, joined by
            # Xinerama, as a desktop of several monitors is (one head: a
            # screen whose size can change).
            argv = ["Xephyr", "+xinerama" if len(self.heads) > 1 else "-resizeable", "-nolisten", "tcp",
                    "-noreset"]
            for w, h in self.heads:
                argv += ["-screen", "%dx%d" % (w, h)]
            host = dict(os.environ, DISPLAY=self.display)
            self.display = self._start_display(argv, "xephyr.log", host)

    def resize_nested(self, width, height):
        """The nested server's window is resized on its host, as a monitor
        that goes away (one head only: a resizable Xephyr)."""
        host = dict(os.environ, DISPLAY=self.host_display)
        out = subprocess.run(["xdotool", "search", "--name", "Xephyr"], env=host, stdout=subprocess.PIPE,
                             timeout=10).stdout.split()
        check(out, "no Xephyr window on the host")
        subprocess.run(["xdotool", "windowsize", out[0], str(width), str(height)], env=host, check=True,
                       timeout=10)
        self.width, self.height = width, height

    def _start_display(self, argv, log, env):
        """Starts an X server that reports its display through -displayfd;
        -> ':N'."""
        read_end, write_end = os.pipe()
        try:
            self.spawn(argv[:1] + ["-displayfd", str(write_end)] + argv[1:], pass_fds=(write_end,),
                       stdout=subprocess.DEVNULL, log=log, env=env)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 10
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(0.0, left))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    raise TestFailure("%s did not report a display (see its log: %s)"
                                      % (argv[0], self._log(log)))
                number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_openbox(self):
        self.spawn(["openbox", "--sm-disable"], env=self.env(), stdout=subprocess.DEVNULL,
                   log="openbox.log")
        wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                 5, "openbox to manage the screen")

    def _start_window_manager(self):
        if self.window_manager == "i3":
            config = os.path.join(self.tmp, "i3.config")
            with open(config, "w") as f:
                # No bar, no key bindings: only the window management.
                f.write("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n" + self.wm_config)
            argv = ["i3", "-c", config]
        else:
            # Its own folder under the session's HOME: the style's wallpaper
            # left alone (the session paints the desktop); the toolbar at the
            # bottom stays, a panel that fluxbox announces as such.
            rc = os.path.join(self.tmp, ".fluxbox")
            os.makedirs(rc, exist_ok=True)
            overlay = os.path.join(rc, "overlay")
            with open(overlay, "w") as f:
                f.write("background: none\n")
            init = os.path.join(rc, "init")
            with open(init, "w") as f:
                f.write("session.styleOverlay: %s\nsession.screen0.rootCommand:\n" % overlay)
            argv = ["fluxbox", "-rc", init]
        self.spawn(argv, env=self.env(), stdout=subprocess.DEVNULL, log="wm.log")
        wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                 check_status=False),
                 10, "%s to manage the screen" % self.window_manager)

    def _paint_desktop(self):
        # A desktop colour that is neither the clock's white nor its black
        # text, so the window's edges show in a screenshot.
        # A window manager may paint the root itself as it starts (i3 does):
        # paint again until the colour stays.
        def painted():
            self.run(["display", "-window", "root", "-size", "8x8", "xc:#%02x%02x%02x" % DESKTOP],
                     check_status=False)
            time.sleep(0.1)
            return self.screenshot().pixel(self.width - 1, 0) == DESKTOP
        wait_for(painted, 5, "the desktop to take its colour", interval=0.2)

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name)) as f:
                return f.read().strip()[-2000:]
        except OSError:
            return ""

    # -------------------------------------------------------------- tools
    def run(self, argv, check_status=True, timeout=10):
        r = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, preexec_fn=_die_with_parent)
        if check_status and r.returncode != 0:
            raise TestFailure("%s failed (%d): %s" % (" ".join(argv), r.returncode,
                                                      r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")

    def screenshot(self):
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        check(r.returncode == 0, "screenshot failed: %s" % r.stderr.decode(errors="replace"))
        return parse_ppm(r.stdout)

    def key_closes(self, key, title, timeout=3):
        """Presses `key` and waits for the windows named `title` to go. Under
        a full parallel run a key sent right after a focus change was once in
        a while seen to change nothing (cause not found: a key the server
        gave another window, or one the clock dropped): the key is pressed
        once more then, with a note of where the focus was, so that the next
        occurrence says which."""
        focus = self.run(["xdotool", "getwindowfocus"], check_status=False).strip()
        self.run(["xdotool", "key", key])
        try:
            wait_for(lambda: not self.find_windows(title), timeout, "%s to close" % title)
            return
        except TestFailure:
            pass
        now = self.run(["xdotool", "getwindowfocus"], check_status=False).strip()
        print("note: %s left %s open; the focus was on %s at the key, is on %s now (the clock's: %s); "
              "pressed once more" % (key, title, focus, now, self.find_windows("Zorvik") + self.find_windows(title)),
              file=sys.stderr)
        self.run(["xdotool", "key", key])
        wait_for(lambda: not self.find_windows(title), timeout, "%s to close after a second %s" % (title, key))

    def find_windows(self, name="Zorvik"):
        out = self.run(["xdotool", "search", "--name", "^%s$" % re.escape(name)], check_status=False)
        # i3 lists a window once for each of its containers that holds it.
        return list(dict.fromkeys(w for w in out.split() if w.isdigit()))

    def window_info(self, wid, frame=False):
        out = self.run(["xwininfo", "-id", str(wid)] + (["-frame"] if frame else []), check_status=False)

        def field(label):
            m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(label), out, re.M)
            return int(m.group(1)) if m else None

        x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
        w, h = field("Width"), field("Height")
        if None in (x, y, w, h):
            return None
        return Window(wid, x, y, w, h, "IsViewable" in out)

    def work_area(self):
        """The first desktop's _NET_WORKAREA as (x, y, width, height); the
        whole screen when none is announced."""
        values = re.findall(r"\d+", self.run(["xprop", "-root", "_NET_WORKAREA"], check_status=False)
                            .partition("=")[2])
        if len(values) >= 4:
            return tuple(int(v) for v in values[:4])
        return (0, 0, self.width, self.height)

    def property(self, wid, name):
        return self.run(["xprop", "-id", str(wid), name], check_status=False).strip()

    # -------------------------------------------------------------- clock
    def write_profile(self, text):
        with open(self.profile, "w") as f:
            f.write(text)

    def start_clock(self, binary, **env):
        self.clock = self.spawn([binary], env=self.env(**env), stdout=subprocess.DEVNULL,
                                log="clock.stderr")
        return self.clock

    def clock_stderr(self):
        return self._log("clock.stderr")

    def wait_clock_window(self, timeout=5):
        """Waits until the clock's window is mapped and drawn; -> Window."""

        def mapped():
            check(self.clock is None or self.clock.poll() is None,
                  "the clock ended early with status %s: %s" % (self.clock.returncode, self.clock_stderr()))
            ids = self.find_windows()
            if len(ids) > 1:
                raise TestFailure("more than one window named Zorvik: %s" % ids)
            info = self.window_info(ids[0]) if ids else None
            return info if info and info.viewable else None

        win = wait_for(mapped, timeout, "the clock window to be mapped")

        def drawn():
            # Ground and text colours, and no desktop showing through.
            shot = self.clock_region(win)
            pixels = {shot.data[i:i + 3] for i in range(0, len(shot.data), 3)}
            return len(pixels) >= 2 and bytes(DESKTOP) not in pixels

        wait_for(drawn, timeout, "the clock text to be drawn")
        return win

    def clock_region(self, win, shot=None):
        """The part of a screenshot that the window covers on the screen."""
        shot = shot or self.screenshot()
        x0, y0 = max(0, win.x), max(0, win.y)
        x1, y1 = min(self.width, win.x + win.width), min(self.height, win.y + win.height)
        check(x1 > x0 and y1 > y0, "%r is not on the screen" % win)
        return shot.crop(x0, y0, x1 - x0, y1 - y0)

    def stop_clock(self, how="TERM", timeout=5):
        """Ends the clock by a signal name or 'close' (WM_DELETE_WINDOW); -> exit status."""
        if how == "close":
            self.run(["wmctrl", "-c", "Zorvik"])
        else:
            self.clock.send_signal(getattr(signal, "SIG" + how))
        try:
            status = self.clock.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the clock did not end within %d s after %s" % (timeout, how))
        # The server drops the window when it sees the connection close,
        # which can come a little after the process has gone.
        wait_for(lambda: not self.find_windows(), 3, "the ended clock's window to go")
        return status


def main(cases):
    """Runs the case named by argv[1] with the binary path argv[2]."""
    if len(sys.argv) != 3 or sys.argv[1] not in cases:
        sys.stderr.write("usage: %s {%s} path/to/zorvik\n" % (sys.argv[0], "|".join(cases)))
        return 2
    binary = sys.argv[2]

    def case():
        check(os.access(binary, os.X_OK), "no clock binary at %s" % binary)
        cases[sys.argv[1]](binary)
    return run_case(case)


def run_case(case):
    """Runs one case with the signal clean-up in place; prints ok or why it
    failed and returns the exit status."""
    install_signal_cleanup()
    try:
        case()
    except TestFailure as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    except subprocess.TimeoutExpired as e:
        print("FAIL: %s did not finish within %s s" % (" ".join(e.cmd), e.timeout), file=sys.stderr)
        return 1
    print("ok")
    return 0
