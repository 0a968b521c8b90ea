#!/usr/bin/env python3
"""End-to-end tests of the clock's Wayland backend on a private headless sway.

Usage: sway_e2e.py CASE path/to/zorvik   (ctest runs one CASE per test; the
input client's path comes in $ZORVIK_WLINPUT)

What the X11 tests check of the program holds on a layer-shell desktop too:
the clock at its stored place and fitted to its text, the drag with its
outline, every dialog at the pointer and whole, colours, the format dialog,
the clipboard, the border switch, close and signals, and a second output.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from swaysession import (ACTIVE_TITLE, DESKTOP, OVERLAY, TOP, WHITE, SwaySession,  # noqa: E402
                         TestFailure, check, wait_for)
from xsession import XSession, encode_profile, main, position_bytes, read_profile  # noqa: E402
from zorvik_e2e import (DEFAULT_FORMAT, HEIGHT_MARGIN, KEY_BYTES, check_saved, clock_text,  # noqa: E402
                        format_buffer, ink_columns, pixels, text_width)
from dialogs_e2e import DIALOGS, differing_box  # noqa: E402

SCREEN = (1024, 768)


def stored(s):
    return read_profile(s.profile).get("Zorvik", {}).get("POSITION")


def assert_drawn_at(s, surface):
    """The screenshot shows the clock's pixels inside the surface and the
    desktop just outside its right and top edges."""
    shot = s.screenshot()
    region = s.region(surface.rect, shot)
    check(bytes(DESKTOP) not in set(pixels(region)), "desktop shows through %r" % surface)
    right, top = surface.x + surface.width, surface.y - 1
    rows = range(max(0, surface.y), min(shot.height, surface.y + surface.height))
    cols = range(max(0, surface.x), min(shot.width, surface.x + surface.width))
    if right < shot.width:
        check(all(shot.pixel(right, y) == DESKTOP for y in rows), "not desktop just right of %r" % surface)
    if 0 <= top:
        check(all(shot.pixel(x, top) == DESKTOP for x in cols), "not desktop just above %r" % surface)
    return shot, region


# ---------------------------------------------------------------- cases

def first_start_fitted_to_its_text(binary):
    """First start, empty profile: the clock stands at the output's
    lower-left corner (the whole output is the work area), exactly as large
    as its text, black on white, on the top layer with the namespace
    "zorvik", an exclusive zone that no panel moves and no keyboard; the
    seconds tick."""
    with SwaySession() as s:
        before = time.time()
        s.start_clock(binary)
        clock = s.wait_clock()
        after = time.time()
        check((clock.x, clock.y + clock.height) == (0, SCREEN[1]), "not at the lower-left corner: %r" % clock)
        check(14 <= clock.height <= 30, "implausible height for a 13 px font: %r" % clock)
        widths = {text_width(clock_text(t)) for t in (before, after)}
        check(any(abs(clock.width - w) <= 3 for w in widths),
              "width %d is not the text's width %s" % (clock.width, sorted(widths)))
        log = open(s.trace.path).read()
        check(', %d, "zorvik")' % TOP in log, "the clock's layer surface is not named zorvik")
        check("set_exclusive_zone(-1)" in log, "no exclusive zone of -1")
        # It leaves the keyboard to the window the user types in.
        check(clock.keyboard == 0, "the clock asks for the keyboard (%d)" % clock.keyboard)
        shot, region = assert_drawn_at(s, clock)
        check(all(region.pixel(x, 0) == WHITE for x in range(region.width)), "top row is not white ground")
        ink = ink_columns(region)
        check(ink and ink[0] <= 2 and ink[-1] >= region.width - 4,
              "text ink spans columns %s..%s of %d" % (ink[:1], ink[-1:], region.width))
        rows = [y for y in range(region.height) if any(max(region.pixel(x, y)) < 128 for x in range(region.width))]
        check(rows and rows[-1] - rows[0] + 1 <= clock.height - HEIGHT_MARGIN, "text ink too tall: %s" % rows)
        # A tick changes the time at the end of the line only.
        first = s.region(clock.rect)
        time.sleep(1.2)
        second = s.region(clock.rect)
        changed = [x for x in range(clock.width)
                   if any(first.pixel(x, y) != second.pixel(x, y) for y in range(clock.height))]
        check(changed, "the clock did not change in 1.2 s")
        if time.strftime("%d", time.localtime(before)) == time.strftime("%d"):
            check(changed[0] >= clock.width * 0.6, "columns %d..%d changed" % (changed[0], changed[-1]))
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def ticks_leave_no_stale_pels(binary):
    """The ticks go into two buffers in turn, each one's glyphs on top of
    the picture the other showed. Once every digit has been drawn (the core
    keeps their pels and hands the backend only those), one second after
    the tens of the seconds changed in the other buffer, the clock shows
    exactly what a clock started now draws whole. The compositor paints
    the screen only where a commit says the surface changed: the pointer
    swept over the clock makes it paint the rest from the buffer too."""
    with SwaySession() as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        fresh_ini = os.path.join(s.tmp, "fresh.ini")
        with open(fresh_ini, "w") as f:
            f.write(encode_profile({"Zorvik": {"POSITION": position_bytes(200, 300)}}))
        env = dict(s.clock_env(), SYSTEM_INI=fresh_ini, USER_INI=os.path.join(s.tmp, "fresh-user.ini"))
        env.pop("WAYLAND_DEBUG", None)
        fresh = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.children.append(fresh)
        rect = (200, SCREEN[1] - 300 - clock.height, clock.width, clock.height)
        time.sleep(11)
        shots = 0
        for _ in range(3):
            # Some 0.3 s into a second that ends in 1, when both show it.
            time.sleep(10 - (time.time() - 1.3) % 10)
            second = int(time.time())
            for x in range(clock.x, clock.x + clock.width + 16, 8):
                for y in range(clock.y, clock.y + clock.height + 16, 8):
                    s.move(x, y)
            s.move(600, 100)
            shot = s.screenshot()
            if int(time.time()) != second or second % 10 != 1:
                continue
            shots += 1
            ticked, drawn = s.region(clock.rect, shot), s.region(rect, shot)
            check(pixels(ticked) == pixels(drawn), "at %s the ticked clock differs from one drawn whole (columns %s)"
                  % (time.strftime("%H:%M:%S", time.localtime(second)), [
                      x for x in range(clock.width)
                      if any(ticked.pixel(x, y) != drawn.pixel(x, y) for y in range(clock.height))][:20]))
            break
        check(shots, "no screenshot within the second")
        fresh.terminate()
        fresh.wait(timeout=10)
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def ticked_glyphs_as_a_fresh_clock_draws(binary, scale=1):
    """A tick shows its glyphs on sub-surfaces over the picture, each above
    those shown since the picture was last committed; from some twenty
    seconds on, the glyphs are ones shown before, raised again. Late in a
    ten seconds' run of them the clock shows exactly what a clock started in
    that second draws whole. At scale 2 a glyph's sub-surface takes whole
    units of the scale, the pels around the glyph from the screen."""
    with SwaySession(scale=scale) as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        s.move(600, 100)
        fresh_ini = os.path.join(s.tmp, "fresh.ini")
        with open(fresh_ini, "w") as f:
            f.write(encode_profile({"Zorvik": {"POSITION": position_bytes(200, 300)}}))
        env = dict(s.clock_env(), SYSTEM_INI=fresh_ini, USER_INI=os.path.join(s.tmp, "fresh-user.ini"))
        env.pop("WAYLAND_DEBUG", None)
        rect = (200, scale * SCREEN[1] - 300 - clock.height, clock.width, clock.height)
        time.sleep(24)
        check("place_above(" in open(s.trace.path).read(), "no glyph was raised again on a sub-surface")
        compared = False
        for _ in range(3):
            # A tenth into a second that ends in 6, 7 or 8: the clock has
            # raised six to eight glyphs since the tens changed.
            while time.time() % 10 < 6 or time.time() % 10 > 8.2:
                time.sleep(0.05)
            second = int(time.time())
            fresh = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            s.children.append(fresh)
            try:
                drawn = None
                while int(time.time()) == second and drawn is None:
                    shot = s.screenshot()
                    if int(time.time()) == second and DESKTOP not in set(
                            tuple(s.region(rect, shot).data[i:i + 3]) for i in range(0, clock.width * 3, 3)):
                        drawn = shot
            finally:
                fresh.terminate()
                fresh.wait(timeout=10)
            if drawn is None:
                continue
            ticked, whole = s.region(clock.rect, drawn), s.region(rect, drawn)
            check(pixels(ticked) == pixels(whole), "at %s the ticked clock differs from one drawn whole (columns %s)"
                  % (time.strftime("%H:%M:%S", time.localtime(second)), [
                      x for x in range(clock.width)
                      if any(ticked.pixel(x, y) != whole.pixel(x, y) for y in range(clock.height))][:20]))
            compared = True
            break
        check(compared, "no fresh clock drawn within its second")
        check(s.stop_clock("TERM") == 0, "non-zero exit")


POSITION_CASES = [
    # (x, y) stored, PM's lower-left corner
    ("inside", 200, 300),
    ("off the left edge", -20, 300),
    ("below the bottom edge", 600, -6),
]


def stored_position(binary):
    """A stored POSITION puts the clock exactly there, also partly off the
    output, and comes back unchanged after SIGTERM."""
    with SwaySession() as s:
        for name, x, y in POSITION_CASES:
            s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(x, y)}}))
            s.start_clock(binary)
            clock = s.wait_clock()
            expected = (x, SCREEN[1] - y - clock.height)
            check((clock.x, clock.y) == expected, "%s: POSITION (%d,%d) put %r, expected top-left %s"
                  % (name, x, y, clock, expected))
            assert_drawn_at(s, clock)
            check(s.stop_clock("TERM") == 0, "%s: non-zero exit" % name)
            check(stored(s) == position_bytes(x, y).hex().upper(), "%s: POSITION came back as %s" % (name, stored(s)))


def strips(s):
    return [o for o in s.surfaces(OVERLAY) if o.keyboard == 0 and o.anchor != 15 and min(o.width, o.height) <= 3]


def drag_with_button_two(binary):
    """Button 2 (the right one) drags an outline of four thin strips over
    the desktop; let go, the clock stands there and POSITION holds it at
    once. The keys of a drag: the arrows move the outline 8 pels, Escape
    leaves the clock where it was."""
    with SwaySession() as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(100, 100)}}))
        s.start_clock(binary)
        clock = s.wait_clock()
        grab = (clock.x + 10, clock.y + clock.height // 2)
        s.move(*grab)
        s.send("down right")
        for step in (1, 2, 3):
            s.move(grab[0] + 50 * step, grab[1] - 20 * step)
            time.sleep(0.05)
        outline = wait_for(lambda: (lambda o: o if len(o) == 4 and min(x.x for x in o) == clock.x + 150 else None)(
            strips(s)), 3, "the outline at the pointer")
        shot = s.screenshot()
        for strip in outline:
            colours = set(pixels(s.region(strip.rect, shot)))
            check(bytes((0, 0, 0)) in colours and bytes(WHITE) in colours, "%r is not dashed: %s" % (strip, colours))
        s.send("up right")
        expected_x, expected_y = 100 + 150, 100 + 60   # PM's y grows upwards
        moved = wait_for(lambda: (lambda c: c if c and (c[0].x, c[0].y) == (expected_x, SCREEN[1] - expected_y
                                                                             - clock.height) else None)(
            s.surfaces(TOP)), 3, "the clock at the dropped place")
        wait_for(lambda: stored(s) == position_bytes(expected_x, expected_y).hex().upper(), 3, "POSITION written")
        wait_for(lambda: not strips(s), 3, "the outline to go")
        assert_drawn_at(s, moved[0])

        # The keyboard during a drag: two steps right and one up, Enter.
        grab = (moved[0].x + 10, moved[0].y + 5)
        s.move(*grab)
        s.send("down right")
        wait_for(lambda: len(strips(s)) == 4, 3, "the outline")
        s.key("Right", "Right", "Up", "Return")
        wait_for(lambda: stored(s) == position_bytes(expected_x + 16, expected_y + 8).hex().upper(), 3,
                 "the keyboard's move to be stored (%s)" % stored(s))
        s.send("up right")
        # Escape: the clock stays.
        grab = (grab[0] + 16, grab[1] - 8)
        s.move(*grab)
        s.send("down right")
        wait_for(lambda: len(strips(s)) == 4, 3, "the outline")
        s.move(grab[0] + 200, grab[1] - 200)
        s.key("Escape")
        s.send("up right")
        wait_for(lambda: not strips(s), 3, "the outline to go after Escape")
        time.sleep(0.3)
        check(stored(s) == position_bytes(expected_x + 16, expected_y + 8).hex().upper(),
              "Escape moved the clock: %s" % stored(s))
        check(s.stop_clock("close") == 0, "non-zero exit after the drags")


def x11_dialog_pictures(binary):
    """Each dialog as the same build draws it on X11 (Xvfb, no window
    manager): {title: picture}."""
    pictures = {}
    with XSession(window_manager=False, screen=SCREEN) as x:
        x.start_clock(binary)
        clock = x.wait_clock_window()
        for title, keys, inner in DIALOGS:
            x.run(["xdotool", "mousemove", str(clock.x + clock.width // 2), str(clock.y + clock.height // 2),
                   "click", "1"])
            wait_for(lambda: x.find_windows("Selection Menu"), 3, "the Selection Menu on X11")
            time.sleep(0.2)
            if keys:
                x.run(["xdotool", "key", "--delay", "40"] + keys)
            if inner:
                parent, inner_keys = inner
                wait_for(lambda: x.find_windows(parent), 3, parent + " on X11")
                time.sleep(0.2)
                x.run(["xdotool", "key", "--delay", "40"] + inner_keys)
            wid = wait_for(lambda: x.find_windows(title), 3, title + " on X11")[0]
            time.sleep(0.4)
            pictures[title] = x.clock_region(x.window_info(wid))
            for _ in range(2 if inner else 1):
                x.run(["xdotool", "key", "Escape"])
                time.sleep(0.2)
            wait_for(lambda: not x.find_windows(title), 3, title + " to close on X11")
        x.stop_clock("TERM")
    return pictures


def every_dialog_at_the_pointer_and_whole(binary):
    """The Selection Menu and each dialog open at the pointer, on the
    overlay layer above the clock, with the keyboard; each shows exactly the
    picture the same build shows on X11 (the caret's blink aside), with its
    title bar active; the nested help stands above its parent."""
    expected = x11_dialog_pictures(binary)
    with SwaySession(outputs=(SCREEN,)) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(300, 300)}}))
        s.start_clock(binary)
        clock = s.wait_clock()
        failures = []
        for title, keys, inner in DIALOGS:
            point = (clock.x + clock.width // 2, clock.y + clock.height // 2)
            menu = s.open_menu(clock)
            dialog, count = menu, 1
            if keys:
                s.key(*keys)
                dialog = s.wait_dialog(after=menu, what=title)
            if inner:
                s.key(*inner[1])
                count = 2
                dialog = s.wait_dialog(count=2, after=dialog, what=title)
            if not inner:
                # At the pointer (kept to the output).
                check(dialog.x <= point[0] < dialog.x + dialog.width or dialog.x == 0
                      or dialog.x + dialog.width == SCREEN[0], "%s not at the pointer %s: %r" % (title, point, dialog))
            # The compositor draws the pointer into its screenshots.
            s.move(SCREEN[0] - 1, 0)
            time.sleep(0.4)
            shot = s.region(dialog.rect)
            want = expected[title]
            if (shot.width, shot.height) != (want.width, want.height):
                failures.append("%s: %dx%d on sway, %dx%d on X11" % (title, shot.width, shot.height,
                                                                     want.width, want.height))
            else:
                box = differing_box(shot, want)
                if box is not None:
                    failures.append("%s differs from X11's at %s" % (title, box))
            check(tuple(shot.pixel(3, 6)) == ACTIVE_TITLE, "%s: title bar not active" % title)
            for _ in range(count):
                s.key("Escape")
                time.sleep(0.15)
            s.wait_no_dialog()
        check(not failures, "dialogs not whole:\n" + "\n".join(failures))
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def colour_count(s, clock, rgb):
    return pixels(s.region(clock.rect)).count(bytes(rgb))


def colours_live_and_border_switch(binary):
    """Colors...: a background pick shows on the clock at the next tick while
    the dialog is open, Escape brings the white back; "Thin Border" restarts
    the clock with a border at the same lower-left corner, and saves it."""
    yellow = (255, 255, 0)
    with SwaySession() as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        menu = s.open_menu(clock)
        s.key("Return")
        s.wait_dialog(after=menu, what="Colors")
        s.key("Tab", "Tab", "Tab", "Tab", "Left", "Left")
        wait_for(lambda: colour_count(s, clock, yellow) > clock.width * 4, 3, "the picked background on the clock")
        s.key("Escape")
        s.wait_no_dialog()
        wait_for(lambda: colour_count(s, clock, yellow) == 0, 3, "the white cells to come back")

        menu = s.open_menu(clock)
        s.key("Return")
        s.wait_dialog(after=menu, what="Colors")
        s.key("Tab", "Tab", "space")

        def restarted():
            tops = s.surfaces(TOP)
            return tops[0] if len(tops) == 1 and tops[0].seq > clock.seq and not s.dialogs() else None

        bordered = wait_for(restarted, 5, "the restarted clock")
        check((bordered.width, bordered.height) == (clock.width + 1, clock.height + 1),
              "bordered %r is not one border larger than %r" % (bordered, clock))
        check((bordered.x, bordered.y + bordered.height) == (clock.x, clock.y + clock.height),
              "the lower-left corner moved: %r -> %r" % (clock, bordered))
        wait_for(lambda: tuple(s.screenshot().pixel(bordered.x, bordered.y + bordered.height // 2)) == (128, 128, 128),
                 3, "a dark-grey border pel at the left edge")
        check(read_profile(s.profile)["Zorvik"]["PUTINBORDER"] == "01000000", "PUTINBORDER not saved")
        check(s.stop_clock("close") == 0, "non-zero exit")


def stale_pels(s, clock, background, old):
    """The pels of the old background in the rows of the clock that show the
    new one (its text's line: the rows above and below keep the frame's
    white)."""
    shot = s.region(clock.rect)
    rows = [y for y in range(shot.height) if any(shot.pixel(x, y) == background for x in range(shot.width))]
    return sum(1 for y in rows for x in range(shot.width) if shot.pixel(x, y) == old)


def colours_over_ticked_tiles(binary):
    """Once every digit has been drawn (about ten seconds in) a tick shows
    its glyphs on sub-surfaces over the clock's picture. A background picked
    then covers the whole line at once and at every tick after: no glyph of
    the white clock stays over the yellow one."""
    yellow = (255, 255, 0)
    with SwaySession() as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        time.sleep(12)
        check("get_subsurface(" in open(s.trace.path).read(), "no tick showed its glyphs on a sub-surface")
        menu = s.open_menu(clock)
        s.key("Return")
        s.wait_dialog(after=menu, what="Colors")
        s.key("Tab", "Tab", "Tab", "Tab", "Left", "Left")
        wait_for(lambda: colour_count(s, clock, yellow) > clock.width * 4, 3, "the picked background on the clock")
        s.key("s")   # ~Save
        s.wait_no_dialog()
        s.move(600, 100)   # the pointer's arrow off the clock
        for _ in range(3):
            white = stale_pels(s, clock, yellow, WHITE)
            check(white == 0, "%d white pels on the yellow line" % white)
            time.sleep(0.6)
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def wl(s, *argv, stdin=None):
    r = subprocess.run(list(argv), env=s.client_env(), input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=10)
    return r.returncode, r.stdout.decode(errors="replace")


def format_typing_clipboard_and_help(binary):
    """Info...: the field takes typed text, its selection goes to the
    clipboard and the primary selection of other programs (wl-paste), and
    another program's clipboard (wl-copy) pastes into it; its Help opens
    above it; Enter refits the clock at the same lower-left corner and the
    format is stored."""
    with SwaySession() as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        menu = s.open_menu(clock)
        s.key("Right", "Return")
        field_dialog = s.wait_dialog(after=menu, what="Select Displayed Information")
        # Select all and copy: the default format on both selections.
        s.key("ctrl+a", "ctrl+c")
        for primary in ([], ["--primary"]):
            # The clock takes the keys in its own time.
            wait_for(lambda: wl(s, "wl-paste", "--no-newline", *primary) == (0, DEFAULT_FORMAT.decode()), 3,
                     "wl-paste %s to give the format (it gives %r)" % (" ".join(primary),
                                                                      wl(s, "wl-paste", "--no-newline", *primary)))
        # Another program's text, pasted over the selection.
        copier = subprocess.Popen(["wl-copy", "--foreground", "%H:%M"], env=s.client_env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: wl(s, "wl-paste", "--no-newline") == (0, "%H:%M"), 3, "wl-copy to own the clipboard")
            s.key("ctrl+a", "ctrl+v")
            # Typed text after it, and its Help above the dialog.
            s.type(":%S")
            s.key("Tab", "Right", "Right", "space")
            helpbox = s.wait_dialog(count=2, after=field_dialog, what="the format help")
            time.sleep(0.3)
            shot = s.screenshot()
            check(tuple(shot.pixel(helpbox.x + 3, helpbox.y + 6)) == ACTIVE_TITLE,
                  "the help's title bar is not on top and active")
            s.key("Return")
            wait_for(lambda: len(s.dialogs()) == 1, 3, "the help to close")
            s.key("Left", "Left", "Return")
        finally:
            copier.terminate()
            copier.wait()
        short = text_width(time.strftime("%H:%M:%S"))
        small = wait_for(lambda: (lambda t: t[0] if t and abs(t[0].width - short) <= 3 else None)(s.surfaces(TOP)), 3,
                         "the clock to refit to the new format")
        check((small.x, small.y + small.height) == (clock.x, clock.y + clock.height),
              "the lower-left corner moved: %r -> %r" % (clock, small))
        check(s.stop_clock("close") == 0, "non-zero exit")
        got = bytes.fromhex(read_profile(s.profile)["Zorvik"]["SELECTINFO"])
        check(got == format_buffer(b"%H:%M:%S"), "SELECTINFO is %r" % got[:20])


def compose_only_in_the_text_field(binary):
    """The locale's compose table is read when the format dialog's field
    first takes a key, not at start-up nor for the menu; there a compose
    sequence (Compose, ', e) types one character."""
    with SwaySession() as s:
        opened = os.path.join(s.tmp, "openat.trace")
        s.start_clock(binary, wrapper=("strace", "-f", "-qq", "-e", "trace=openat", "-o", opened), LC_ALL="C.UTF-8")
        clock = s.wait_clock(timeout=10)

        def composed():
            with open(opened, errors="replace") as f:
                return "Compose" in f.read()

        menu = s.open_menu(clock)
        s.key("Right", "Return")
        s.wait_dialog(after=menu, what="Select Displayed Information")
        check(not composed(), "the compose table was read before a text field took a key")
        s.key("ctrl+a", "Multi_key", "apostrophe", "e")
        s.type(" %S")
        s.key("Return")
        s.wait_no_dialog()
        check(composed(), "the compose table was never read")
        # Under strace a signal would end strace, not the clock.
        check(s.stop_clock("close") == 0, "non-zero exit")
        got = bytes.fromhex(read_profile(s.profile)["Zorvik"]["SELECTINFO"])
        check(got == format_buffer("\u00e9 %S".encode()), "SELECTINFO is %r" % got[:20])


def close_and_signals_save_all_five_keys(binary):
    """The menu's Close... saves all five defaults; SIGTERM, SIGINT and
    SIGHUP end the clock with status 0 and write a stored profile back as it
    was, another application's section and a comment kept."""
    settings = {"POSITION": position_bytes(100, 50), "FOREGROUND": (2).to_bytes(4, "little"),
                "BACKGROUND": (15).to_bytes(4, "little"), "PUTINBORDER": bytes(4),
                "SELECTINFO": format_buffer(b"%H:%M:%S")}
    with SwaySession() as s:
        s.start_clock(binary)
        s.wait_clock()
        check(s.stop_clock("close") == 0, "non-zero exit after Close...: %s" % s.clock_stderr())
        check_saved(s.profile, {"POSITION": position_bytes(0, 0), "FOREGROUND": (-1).to_bytes(4, "little", signed=True),
                                "BACKGROUND": (-2).to_bytes(4, "little", signed=True), "PUTINBORDER": bytes(4),
                                "SELECTINFO": format_buffer(DEFAULT_FORMAT)})
        for sig in ("TERM", "INT", "HUP"):
            s.write_profile(encode_profile({"Other": {"KEEP": b"\x01\x02\x03"}, "Zorvik": settings}, "; kept comment"))
            s.start_clock(binary)
            clock = s.wait_clock()
            colours = set(pixels(s.region(clock.rect)))
            check(bytes((255, 0, 0)) in colours and bytes((204, 204, 204)) in colours,
                  "SIG%s: the stored colours are not drawn" % sig)
            status = s.stop_clock(sig)
            check(status == 0, "exit status %d after SIG%s: %s" % (status, sig, s.clock_stderr()))
            check_saved(s.profile, settings)
            check(read_profile(s.profile).get("Other") == {"KEEP": "010203"}, "SIG%s: the other section was lost" % sig)
            with open(s.profile) as f:
                check("; kept comment" in f.read(), "SIG%s: the comment line was lost" % sig)


def held_keys_press_once(binary):
    """Return held on "Colors..." (the client repeats it) opens the Colours
    dialog once and does not press its "~Save"; Space held on "~Save" saves
    once, when it comes up."""
    def saved_keys():
        return set(read_profile(s.profile).get("Zorvik", {})) if os.path.exists(s.profile) else set()

    with SwaySession() as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        menu = s.open_menu(clock)
        s.send("keydown Return")
        time.sleep(1.5)   # well past the repeat delay
        s.send("keyup Return")
        colours = s.wait_dialog(after=menu, what="the Colours dialog")
        time.sleep(0.3)
        check(s.dialogs() and s.dialogs()[-1].seq == colours.seq, "the Colours dialog closed under the held Return")
        check(not saved_keys(), "\"~Save\" was pressed by the held Return: %s" % sorted(saved_keys()))
        s.send("keydown space")
        time.sleep(1.5)
        check(s.dialogs() and not saved_keys(), "\"~Save\" pressed before Space came up")
        s.send("keyup space")
        s.wait_no_dialog()
        check(saved_keys() == set(KEY_BYTES), "keys after the save: %s" % sorted(saved_keys()))
        check(s.stop_clock("close") == 0, "non-zero exit")


LEFT, RIGHT = (1024, 768), (800, 600)


def second_output(binary):
    """Two outputs side by side: the first start goes to the primary's
    lower-left corner; a clock stored on the second output stands on it; a
    drag across the seam re-creates the clock on the output the drop lies
    on and stores the place; the menu opens on the pointer's output."""
    screen_h = max(LEFT[1], RIGHT[1])
    with SwaySession(outputs=(LEFT, RIGHT)) as s:
        s.start_clock(binary)
        clock = s.wait_clock()
        check((clock.output_name, clock.x, clock.y + clock.height) == ("HEADLESS-1", 0, LEFT[1]),
              "first start not at the primary's corner: %r" % clock)
        check(s.stop_clock("TERM") == 0, "non-zero exit")

        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(LEFT[0] + 100, screen_h - 300)}}))
        s.start_clock(binary)
        clock = s.wait_clock()
        check((clock.output_name, clock.x, clock.y) == ("HEADLESS-2", LEFT[0] + 100, 300 - clock.height),
              "the stored place on the second output: %r" % clock)
        assert_drawn_at(s, clock)
        menu = s.open_menu(clock)
        check(menu.output_name == "HEADLESS-2" and menu.x >= LEFT[0], "the menu is not on the pointer's output: %r" % menu)
        s.key("Escape")
        s.wait_no_dialog()

        # Dragged onto the first output.
        grab = (clock.x + 10, clock.y + clock.height // 2)
        s.move(*grab)
        s.send("down right")
        for step in (1, 2, 3, 4):
            s.move(grab[0] - 100 * step, grab[1])
            time.sleep(0.05)
        s.send("up right")
        moved = wait_for(lambda: (lambda t: t[0] if t and t[0].output_name == "HEADLESS-1" else None)(s.surfaces(TOP)),
                         3, "the clock on the first output")
        check((moved.x, moved.y) == (clock.x - 400, clock.y), "dropped at %r, from %r" % (moved, clock))
        wait_for(lambda: stored(s) == position_bytes(moved.x, screen_h - moved.y - moved.height).hex().upper(), 3,
                 "the new place stored")
        assert_drawn_at(s, moved)
        check(s.stop_clock("close") == 0, "non-zero exit")


def outputs_rearranged(binary):
    """The second output is moved to the left of the first while the clock
    runs: the screen now starts at the second output's left edge, and the
    clock, which stays where it stood on its output, hears that its place on
    the screen moved: the menu opens at the pointer, and a drag stores the
    place as the new screen counts it. (sway 1.7 cannot switch a headless
    output off, so the compositor's close of a surface is not seen here.)"""
    with SwaySession(outputs=(LEFT, RIGHT)) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(200, 300)}}))
        s.start_clock(binary)
        clock = s.wait_clock()
        check((clock.output_name, clock.x) == ("HEADLESS-1", 200), "not at its place: %r" % clock)
        s.swaymsg("output HEADLESS-2 position -%d 0" % RIGHT[0])
        wait_for(lambda: s.layout()[0] == -RIGHT[0], 3, "the second output to move")
        moved = wait_for(lambda: (lambda t: t[0] if t and t[0].x == RIGHT[0] + 200 else None)(s.surfaces(TOP)), 3,
                         "the clock's place on the wider screen")
        check(moved.output_name == "HEADLESS-1" and moved.y == clock.y, "the clock left its place: %r" % moved)
        assert_drawn_at(s, moved)
        menu = s.open_menu(moved)
        check(menu.output_name == "HEADLESS-1" and menu.x >= RIGHT[0], "the menu is off the pointer: %r" % menu)
        s.key("Escape")
        s.wait_no_dialog()
        grab = (moved.x + 10, moved.y + moved.height // 2)
        s.move(*grab)
        s.send("down right")
        for step in (1, 2):
            s.move(grab[0] + 25 * step, grab[1])
            time.sleep(0.05)
        s.send("up right")
        screen_h = max(LEFT[1], RIGHT[1])
        wait_for(lambda: stored(s) == position_bytes(RIGHT[0] + 250, screen_h - clock.y - clock.height).hex().upper(),
                 3, "the dropped place stored as the wider screen counts it (%s)" % stored(s))
        check(s.stop_clock("TERM") == 0, "non-zero exit")


def compositor_goes_away(binary):
    """When sway ends under the running clock, the clock saves its settings
    and ends with status 0, as after a close."""
    with SwaySession() as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(40, 30)}}))
        s.start_clock(binary)
        s.wait_clock()
        s.sway.terminate()
        s.sway.wait(timeout=5)
        try:
            status = s.clock.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise TestFailure("the clock did not end after the compositor went away")
        check(status == 0, "exit status %d: %s" % (status, s.clock_stderr()))
        saved = read_profile(s.profile).get("Zorvik", {})
        check(set(saved) == set(KEY_BYTES), "keys after the compositor went: %s" % sorted(saved))
        check(saved["POSITION"] == position_bytes(40, 30).hex().upper(), "POSITION changed: %s" % saved)


def scale_two(binary):
    """An output at scale 2: the clock draws at 192 dpi into buffers of
    scale 2, twice the size of the text at scale 1, at its stored place."""
    with SwaySession() as s:
        s.start_clock(binary)
        one = s.wait_clock()
        s.stop_clock("TERM")
    with SwaySession(scale=2) as s:
        s.write_profile(encode_profile({"Zorvik": {"POSITION": position_bytes(200, 300)}}))
        s.start_clock(binary)
        clock = s.wait_clock()
        check("set_buffer_scale(2)" in open(s.trace.path).read(), "no buffer scale of 2")
        # The text's size doubles (the font's pels a little apart from it, as
        # hinting rounds), its three pels of margin do not.
        check(1.6 <= clock.height / one.height <= 2.1 and 1.8 <= clock.width / one.width <= 2.3,
              "at scale 2 the clock is %dx%d, at scale 1 %dx%d" % (clock.width, clock.height, one.width, one.height))
        check(clock.width % 2 == 0 and clock.height % 2 == 0, "a buffer of scale 2 with an odd size: %r" % clock)
        check((clock.x, clock.y + clock.height) == (200, 2 * SCREEN[1] - 300), "not at its place: %r" % clock)
        assert_drawn_at(s, clock)
        check(s.stop_clock("TERM") == 0, "non-zero exit")


CASES = {
    "first_start_fitted_to_its_text": first_start_fitted_to_its_text,
    "stored_position": stored_position,
    "ticks_leave_no_stale_pels": ticks_leave_no_stale_pels,
    "ticked_glyphs_as_a_fresh_clock_draws": ticked_glyphs_as_a_fresh_clock_draws,
    "ticked_glyphs_at_scale_two": lambda binary: ticked_glyphs_as_a_fresh_clock_draws(binary, scale=2),
    "drag_with_button_two": drag_with_button_two,
    "every_dialog_at_the_pointer_and_whole": every_dialog_at_the_pointer_and_whole,
    "colours_live_and_border_switch": colours_live_and_border_switch,
    "colours_over_ticked_tiles": colours_over_ticked_tiles,
    "format_typing_clipboard_and_help": format_typing_clipboard_and_help,
    "compose_only_in_the_text_field": compose_only_in_the_text_field,
    "close_and_signals_save_all_five_keys": close_and_signals_save_all_five_keys,
    "held_keys_press_once": held_keys_press_once,
    "second_output": second_output,
    "outputs_rearranged": outputs_rearranged,
    "compositor_goes_away": compositor_goes_away,
    "scale_two": scale_two,
}

if __name__ == "__main__":
    sys.exit(main(CASES))
