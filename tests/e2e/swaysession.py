"""A private headless sway for end-to-end tests of the clock's Wayland backend.

SwaySession starts sway with no real outputs or input devices (wlroots'
headless backend and pixman renderer). sway refuses to run as root, so it
runs as an unprivileged user (nobody) with a runtime folder that user owns;
the clock and the tools, as the test's own user, connect to its socket. The
desktop is painted one colour (swaybg), so a screenshot (grim) shows the
clock's edges. Input comes from tests/e2e/wlinput, a small client of our own
that drives a virtual pointer and a virtual keyboard: swaymsg's seat cursor
commands press buttons without the motion in between, and wtype loses the
first key of each run.

A layer surface has no title and the compositor lists none over IPC, so the
session reads what the clock asked the compositor for from the clock's own
protocol trace (WAYLAND_DEBUG=client on its stderr): each layer surface's
layer, output, margins, size and keyboard mode. The screenshot then shows
whether the compositor put the pixels there.
"""

import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import TestFailure, _die_with_parent, check, end_children, parse_ppm, wait_for  # noqa: F401

NOBODY = 65534
DESKTOP = (0x20, 0x60, 0xA0)
WHITE = (255, 255, 255)
ACTIVE_TITLE = (0, 0, 128)   # the dialogs' title bar while they have the focus
TOP, OVERLAY = 2, 3          # zwlr_layer_shell_v1.layer
REQUIRED_TOOLS = ("sway", "swaymsg", "grim", "setpriv")
WLINPUT = os.environ.get("ZORVIK_WLINPUT")   # the input client's path; the tests pass it


def require_tools(tools=REQUIRED_TOOLS):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise TestFailure("missing tools: %s (Debian: sway grim util-linux)" % " ".join(missing))


class LayerSurface:
    """One layer surface as the clock asked for it."""

    def __init__(self, oid, seq):
        self.oid, self.seq, self.surface, self.output, self.layer = oid, seq, None, None, None
        self.margin = (0, 0, 0, 0)   # top, right, bottom, left
        self.size = (0, 0)
        self.anchor = 0
        self.keyboard = 0
        self.alive = True
        # Filled in by the session: the output's name and where it stands.
        self.output_name = None
        self.x = self.y = self.width = self.height = 0

    @property
    def rect(self):
        return (self.x, self.y, self.width, self.height)

    def __repr__(self):
        return "layer surface @%d (layer %s) %dx%d at (%d,%d) on %s" % (
            self.oid, self.layer, self.width, self.height, self.x, self.y, self.output_name)


class Trace:
    """Reads the clock's protocol trace as it grows."""

    STAMP = re.compile(r"^\[\s*\d+\.\d+\]")
    REQUEST = re.compile(r"^\[\s*[\d.]+\]\s+-> (\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
    EVENT = re.compile(r"^\[\s*[\d.]+\]\s+(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")

    def __init__(self, path):
        self.path, self.offset = path, 0
        self.surfaces = {}        # object id -> LayerSurface (the latest with that id)
        self.outputs = {}         # wl_output object id -> name
        self.buffers = {}         # wl_surface id -> whether a buffer was committed
        self.attached = set()     # wl_surfaces with a buffer attached since their last commit
        self.other = []           # the clock's own lines on stderr
        self.made = 0             # layer surfaces made so far

    @staticmethod
    def args(text):
        return [a.strip() for a in re.findall(r'"[^"]*"|[^,]+', text)]

    def update(self):
        try:
            with open(self.path, errors="replace") as f:
                f.seek(self.offset)
                chunk = f.read()
        except OSError:
            return
        end = chunk.rfind("\n")
        if end < 0:
            return
        self.offset += len(chunk[:end + 1].encode(errors="replace"))
        for line in chunk[:end].split("\n"):
            self._line(line)

    def _line(self, line):
        m = self.REQUEST.match(line)
        if m:
            interface, oid, name, args = m.group(1), int(m.group(2)), m.group(3), self.args(m.group(4))
            self._request(interface, oid, name, args)
            return
        m = self.EVENT.match(line)
        if m:
            if m.group(1) == "wl_output" and m.group(3) == "name":
                self.outputs[int(m.group(2))] = m.group(4).strip('"')
            return
        if line.strip() and not self.STAMP.match(line):
            self.other.append(line)

    def _request(self, interface, oid, name, args):
        if interface == "zwlr_layer_shell_v1" and name == "get_layer_surface":
            sid = int(re.search(r"@(\d+)", args[0]).group(1))
            self.made += 1
            s = LayerSurface(sid, self.made)
            s.surface = int(re.search(r"@(\d+)", args[1]).group(1))
            ref = re.search(r"@(\d+)", args[2])
            s.output = int(ref.group(1)) if ref else None
            s.layer = int(args[3])
            self.surfaces[sid] = s
            self.buffers[s.surface] = False
        elif interface == "zwlr_layer_surface_v1" and oid in self.surfaces:
            s = self.surfaces[oid]
            if name == "set_size":
                s.size = tuple(int(a) for a in args)
            elif name == "set_margin":
                s.margin = tuple(int(a) for a in args)
            elif name == "set_anchor":
                s.anchor = int(args[0])
            elif name == "set_keyboard_interactivity":
                s.keyboard = int(args[0])
            elif name == "destroy":
                s.alive = False
        elif interface == "wl_surface" and name == "attach":
            if args and args[0] not in ("nil", "NULL"):
                self.attached.add(oid)
        elif interface == "wl_surface" and name == "commit":
            if oid in self.attached:
                self.buffers[oid] = True
                self.attached.discard(oid)
        elif interface == "wl_surface" and name == "destroy":
            self.buffers.pop(oid, None)

    def live(self):
        return [s for s in self.surfaces.values() if s.alive and self.buffers.get(s.surface)]


class SwaySession:
    """with SwaySession() as s: s.start_clock(binary) ...

    outputs: the outputs' logical sizes, left to right, top-aligned; scale:
    every output's integer scale; xwayland: sway runs Xwayland from the
    start (for a peer X11 client, which sway shows without borders); input:
    the input client runs."""

    def __init__(self, outputs=((1024, 768),), scale=1, xwayland=False, input=True):
        self.output_sizes = list(outputs)
        self.scale = scale
        self.xwayland = xwayland
        self.with_input = input
        self.children = []
        self.tmp = tempfile.mkdtemp(prefix="zorvik-sway-")
        # Other users pass through to the runtime folder, which only sway's
        # user may enter.
        os.chmod(self.tmp, 0o711)
        self.runtime = os.path.join(self.tmp, "runtime")
        self.profile = os.path.join(self.tmp, "system.ini")
        self.wayland_display = None
        self.swaysock = None
        self.x_display = None
        self.clock = None
        self.trace = None
        self.input = None

    # ----------------------------------------------------------- lifecycle
    def __enter__(self):
        try:
            require_tools()
            if self.with_input:
                check(WLINPUT and os.access(WLINPUT, os.X_OK), "no input client: set ZORVIK_WLINPUT")
            self._start_sway()
            if self.with_input:
                self._start_input()
            wait_for(lambda: self.screenshot().pixel(0, 0) == DESKTOP, 10, "the desktop to take its colour",
                     interval=0.2)
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.input and self.input.poll() is None:
            self.input.stdin.close()
        end_children(self.children)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _start_sway(self):
        self._x_before = self._x_sockets()
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, NOBODY, NOBODY)
        config = os.path.join(self.tmp, "sway.config")
        w, h = self.output_sizes[0]
        with open(config, "w") as f:
            f.write("xwayland %s\n" % ("force" if self.xwayland else "disable"))
            f.write("default_border none\ndefault_floating_border none\n")
            f.write("output * bg #%02x%02x%02x solid_color\n" % DESKTOP)
            f.write("output HEADLESS-1 resolution %dx%d position 0 0 scale %d\n" % (w * self.scale, h * self.scale,
                                                                                  self.scale))
            # No key bindings, no bar: only the compositor.
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "HOME": self.runtime, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "LC_ALL": "C"}
        with open(os.path.join(self.tmp, "sway.log"), "w") as log:
            sway = subprocess.Popen(
                ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "sway", "-c", config],
                env=env, stdout=log, stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        self.children.append(sway)
        self.sway = sway

        def sockets():
            check(sway.poll() is None, "sway ended at once: %s" % self._log("sway.log"))
            try:
                names = os.listdir(self.runtime)
            except OSError:
                return None
            wl = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wl[0], ipc[0]) if wl and ipc else None

        wl, ipc = wait_for(sockets, 10, "sway's sockets")
        self.wayland_display = wl
        self.swaysock = os.path.join(self.runtime, ipc)
        wait_for(lambda: self.outputs(), 5, "sway's first output")
        x = 0
        for i, (w, h) in enumerate(self.output_sizes[1:], start=2):
            x += self.output_sizes[i - 2][0]
            self.add_output(w, h, x, 0, "HEADLESS-%d" % i)
        if self.xwayland:
            self.x_display = wait_for(self._x_display, 10, "Xwayland's display")
            # Xwayland admits sway's user alone; the clients run as the test's.
            subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "xhost",
                            "+si:localuser:%s" % pwd.getpwuid(os.getuid()).pw_name],
                           env=dict(env, DISPLAY=self.x_display), stdout=subprocess.DEVNULL, check=True, timeout=10)

    def _x_display(self):
        """The display of the Xwayland that sway started: the X socket that
        was not there before."""
        new = self._x_sockets() - self._x_before
        return ":" + sorted(new)[0][1:] if new else None

    @staticmethod
    def _x_sockets():
        folder = "/tmp/.X11-unix"
        return {n for n in os.listdir(folder) if re.fullmatch(r"X\d+", n)} if os.path.isdir(folder) else set()

    def add_output(self, width, height, x, y, name):
        """A new headless output of that logical size, at x, y."""
        self.swaymsg("create_output")
        wait_for(lambda: any(o["name"] == name for o in self.outputs()), 5, "the output " + name)
        self.swaymsg("output %s resolution %dx%d position %d %d scale %d"
                     % (name, width * self.scale, height * self.scale, x, y, self.scale))
        wait_for(lambda: any(o["name"] == name and o["rect"]["width"] == width for o in self.outputs()), 5,
                 "the output %s to take its size" % name)

    def _start_input(self):
        self.input = subprocess.Popen([WLINPUT], env=self.client_env(), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=_die_with_parent,
                                      text=True, bufsize=1)
        self.children.append(self.input)
        self._answer("the input client to start")

    def _answer(self, what):
        ready, _, _ = select.select([self.input.stdout], [], [], 10)
        line = self.input.stdout.readline() if ready else ""
        if not line:
            raise TestFailure("the input client gave no answer for %s: %s" % (what, self.input.stderr.read()
                                                                              if self.input.poll() is not None
                                                                              else "(still running)"))
        check(line.strip() in ("ok", "ready"), "input client: %s for %s" % (line.strip(), what))

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name), errors="replace") as f:
                return f.read().strip()[-2000:]
        except OSError:
            return ""

    # -------------------------------------------------------------- tools
    def client_env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_SOCKET")}
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.wayland_display or "", LC_ALL="C")
        env.update(extra)
        return env

    def swaymsg(self, *args, kind=None):
        argv = ["swaymsg", "-s", self.swaysock] + (["-t", kind] if kind else []) + list(args)
        r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        if r.returncode != 0:
            raise TestFailure("%s failed: %s%s" % (" ".join(argv), r.stdout.decode(errors="replace"),
                                                   r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    def outputs(self):
        """sway's active outputs: [{"name", "rect": {x, y, width, height}, "scale"}]."""
        return [o for o in json.loads(self.swaymsg(kind="get_outputs")) if o.get("active")]

    def layout(self):
        """The union of the outputs, logical: (x, y, width, height)."""
        rects = [o["rect"] for o in self.outputs()]
        x0, y0 = min(r["x"] for r in rects), min(r["y"] for r in rects)
        x1 = max(r["x"] + r["width"] for r in rects)
        y1 = max(r["y"] + r["height"] for r in rects)
        return (x0, y0, x1 - x0, y1 - y0)

    def screenshot(self):
        """The whole desktop, in the clock's device pixels."""
        r = subprocess.run(["grim", "-t", "ppm", "-"], env=self.client_env(), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=10)
        check(r.returncode == 0, "grim failed: %s" % r.stderr.decode(errors="replace"))
        return parse_ppm(r.stdout)

    def send(self, command):
        """One line to the input client, answered once the compositor has it."""
        self.input.stdin.write(command + "\n")
        self.input.stdin.flush()
        self._answer(command)

    def move(self, x, y):
        """The pointer to x, y of the screen (device pixels)."""
        lx, ly, lw, lh = self.layout()
        self.send("move %d %d %d %d" % (x // self.scale, y // self.scale, lw, lh))

    def click(self, button="left", times=1):
        for i in range(times):
            self.send("down " + button)
            self.send("up " + button)
            if i + 1 < times:
                time.sleep(0.08)

    def key(self, *names):
        self.send("key " + " ".join(names))

    def type(self, text):
        self.send("type " + text)

    # -------------------------------------------------------------- clock
    def write_profile(self, text):
        with open(self.profile, "w") as f:
            f.write(text)

    def clock_env(self, **extra):
        return self.client_env(SYSTEM_INI=self.profile, USER_INI=os.path.join(self.tmp, "user.ini"),
                               XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                               XDG_CACHE_HOME=os.path.join(self.tmp, "cache"), HOME=self.tmp,
                               ZORVIK_BACKEND="wayland", WAYLAND_DEBUG="client", **extra)

    def start_clock(self, binary, log="clock.stderr", wrapper=(), **env):
        """Starts the clock (under `wrapper`, a command such as strace's)."""
        path = os.path.join(self.tmp, log)
        with open(path, "w") as f:
            self.clock = subprocess.Popen(list(wrapper) + [binary], env=self.clock_env(**env),
                                          stdout=subprocess.DEVNULL, stderr=f, preexec_fn=_die_with_parent)
        self.children.append(self.clock)
        self.trace = Trace(path)
        return self.clock

    def clock_stderr(self):
        if self.trace:
            self.trace.update()
            return "\n".join(self.trace.other)[-2000:]
        return ""

    def surfaces(self, layer=None):
        """The clock's layer surfaces that show a picture, on the screen."""
        self.trace.update()
        outputs = {o["name"]: o for o in self.outputs()}
        lx, ly, _, _ = self.layout()
        found = []
        for s in self.trace.live():
            if layer is not None and s.layer != layer:
                continue
            s.output_name = self.trace.outputs.get(s.output)
            o = outputs.get(s.output_name)
            if o is None:
                continue
            r = o["rect"]
            if s.anchor == 15:   # the input capture: all of its output
                s.x, s.y, s.width, s.height = ((r["x"] - lx) * self.scale, (r["y"] - ly) * self.scale,
                                               r["width"] * self.scale, r["height"] * self.scale)
            else:
                top, _, _, left = s.margin
                s.x, s.y = (r["x"] - lx + left) * self.scale, (r["y"] - ly + top) * self.scale
                s.width, s.height = s.size[0] * self.scale, s.size[1] * self.scale
            found.append(s)
        return found

    def dialogs(self):
        """The overlay surfaces that take the keyboard: the open dialogs,
        oldest first."""
        return sorted((s for s in self.surfaces(OVERLAY) if s.keyboard != 0 and s.anchor != 15),
                      key=lambda s: s.seq)

    def region(self, rect, shot=None):
        shot = shot or self.screenshot()
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(shot.width, x + w), min(shot.height, y + h)
        check(x1 > x0 and y1 > y0, "%r is not on the screen" % (rect,))
        return shot.crop(x0, y0, x1 - x0, y1 - y0)

    def wait_clock(self, timeout=5):
        """Waits until the clock's surface shows its text; -> LayerSurface."""

        def shown():
            check(self.clock.poll() is None,
                  "the clock ended early with status %s: %s" % (self.clock.returncode, self.clock_stderr()))
            tops = self.surfaces(TOP)
            check(len(tops) <= 1, "more than one clock surface: %s" % tops)
            return tops[0] if tops else None

        clock = wait_for(shown, timeout, "the clock's surface")

        def drawn():
            img = self.region(clock.rect)
            colours = {img.data[i:i + 3] for i in range(0, len(img.data), 3)}
            return len(colours) >= 2 and bytes(DESKTOP) not in colours

        wait_for(drawn, timeout, "the clock text to be drawn")
        return clock

    def wait_dialog(self, count=1, after=None, timeout=3, what="a dialog"):
        """Waits until `count` dialogs are open, one of them new: made after
        the dialog `after` (the menu that closes as it opens, or the parent
        that stays under it, which may be made anew below it) and elsewhere;
        -> that one, once drawn."""

        def opened():
            d = self.dialogs()
            if len(d) != count:
                return None
            new = [x for x in d if after is None or (x.seq > after.seq and x.rect != after.rect)]
            return new[-1] if new else None

        dialog = wait_for(opened, timeout, what)

        def drawn():
            img = self.region(dialog.rect)
            return bytes(DESKTOP) not in {img.data[i:i + 3] for i in range(0, len(img.data), 3)}

        wait_for(drawn, timeout, "%s to be drawn" % what)
        return dialog

    def wait_no_dialog(self, timeout=3):
        wait_for(lambda: not self.dialogs(), timeout, "the dialogs to close")

    def pointer_events(self):
        """What of the pointer the clock's protocol trace shows it was told."""
        try:
            with open(self.trace.path, errors="replace") as f:
                text = f.read()
        except (OSError, AttributeError):
            return "no trace"
        names = re.findall(r"wl_pointer@\d+\.(enter|leave|button)\(", text)
        return ", ".join("%s %d" % (n, names.count(n)) for n in ("enter", "leave", "button")) or "none"

    def open_menu(self, clock):
        """Button 1 on the clock: the Selection Menu; -> its surface. On a
        loaded machine the compositor has once been seen to leave a virtual
        pointer's first click untold (the clock's trace shows what it was
        told): the click is made once more then, and the note says so."""
        self.move(clock.x + clock.width // 2, clock.y + clock.height // 2)
        self.click("left")
        try:
            return self.wait_dialog(what="the Selection Menu")
        except TestFailure:
            print("note: no Selection Menu after the first click (pointer events: %s); clicking again"
                  % self.pointer_events(), file=sys.stderr)
        self.move(clock.x + clock.width // 2, clock.y + clock.height // 2)
        self.click("left")
        try:
            return self.wait_dialog(what="the Selection Menu")
        except TestFailure as e:
            # Whether a menu came late (two of them now) or none at all.
            raise TestFailure("%s (pointer events now: %s; surfaces: %s)"
                              % (e, self.pointer_events(), [(l.layer, l.rect, l.seq) for l in self.surfaces()]))

    def stop_clock(self, how="TERM", timeout=5):
        """Ends the clock by a signal name or 'close' (the menu's "Close..."); -> exit status."""
        if how == "close":
            clock = self.wait_clock()
            self.open_menu(clock)
            self.key("Right", "Right", "Right", "Return")
        else:
            self.clock.send_signal(getattr(signal, "SIG" + how))
        try:
            status = self.clock.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the clock did not end within %d s after %s" % (timeout, how))
        return status

