#!/usr/bin/env python3
"""End-to-end tests of what gets installed, the command line and the package.

Usage: install_e2e.py CASE [--build DIR] [--binary PATH] [--source DIR] --version V
                      [--release-date YYYY-MM-DD]
(ctest runs one CASE per test; CMake passes the project's version and date.)
"""

import argparse
import datetime
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import TestFailure, XSession, check, run_case  # noqa: E402

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Everything an install puts under its prefix, and nothing else.
EXPECTED_FILES = sorted(
    ["bin/zorvik",
     "lib/zorvik/backends/wayland.so",
     "share/applications/zorvik.desktop",
     "share/metainfo/zorvik.metainfo.xml",
     "share/man/man1/zorvik.1.gz",
     "share/icons/hicolor/scalable/apps/zorvik.svg",
     "share/doc/zorvik/README.md",
     "share/doc/zorvik/LICENSE"]
    + ["share/icons/hicolor/%dx%d/apps/zorvik.png" % (n, n) for n in ICON_SIZES])
# The package has Debian's copyright file, with the licence, in place of LICENSE.
PACKAGED_FILES = sorted(set(EXPECTED_FILES) - {"share/doc/zorvik/LICENSE"}
                        | {"share/doc/zorvik/copyright", "share/doc/zorvik/changelog.gz"})
MAN_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "USAGE", "ENVIRONMENT", "SIGNALS",
                "EXIT STATUS", "FILES", "NOTES")
OPAQUE_BLACK, OPAQUE_WHITE, OPAQUE_RED = (0, 0, 0, 255), (255, 255, 255, 255), (255, 0, 0, 255)


def run(argv, timeout=60, **kwargs):
    try:
        return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              **kwargs)
    except FileNotFoundError:
        raise TestFailure("%s is not installed (tools/ensure-packages test installs it)" % argv[0])


def text(blob):
    return blob.decode(errors="replace")


def require_success(r, what):
    check(r.returncode == 0, "%s failed (%d): %s %s" % (what, r.returncode, text(r.stdout), text(r.stderr)))


def read_gzip(path):
    """-> the text of a gzip file made as Debian wants: the most compression
    and no name or time in its header, so the same text gives the same bytes."""
    with open(path, "rb") as f:
        blob = f.read()
    check(blob[:3] == b"\x1f\x8b\x08", "%s is not gzip data" % path)
    flags, mtime, extra = blob[3], struct.unpack("<I", blob[4:8])[0], blob[8]
    check(not flags & 0x08 and mtime == 0, "%s keeps a name (flags %#x) or a time (%d)" % (path, flags, mtime))
    check(extra == 2, "%s is not compressed with -9 (XFL %d)" % (path, extra))
    return gzip.decompress(blob).decode()


# ------------------------------------------------------------------ PNG
def decode_png(blob):
    """-> (width, height, rows of RGBA tuples) for 8-bit RGBA or RGB PNGs."""
    check(blob[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, header, data = 8, None, b""
    while pos < len(blob):
        length, kind = struct.unpack(">I4s", blob[pos:pos + 8])
        body = blob[pos + 8:pos + 8 + length]
        check(zlib.crc32(kind + body) == struct.unpack(">I", blob[pos + 8 + length:pos + 12 + length])[0],
              "PNG chunk %r has a bad CRC" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    check(header is not None, "PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 6) and interlace == 0, "PNG form %s not handled" % (header,))
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(data)
    stride = width * channels
    check(len(raw) == height * (stride + 1), "PNG data does not match its %dx%d header" % (width, height))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
            else:
                check(kind == 0, "PNG row filter %d" % kind)
        previous = line
        pixels = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
    return width, height, rows


def check_clock_face(rows, size, what, crisp=True):
    """Transparent corners, a mostly opaque face, the red centre, and (when
    crisp) hands of whole opaque black pixels centred on the middle."""
    for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
        check(rows[y][x][3] == 0, "%s: corner (%d,%d) is not transparent: %s" % (what, x, y, rows[y][x]))
    opaque = sum(1 for row in rows for p in row if p[3] == 255)
    check(opaque > size * size * 0.4, "%s: only %d opaque pixels" % (what, opaque))
    c = size // 2
    for x, y in ((c - 1, c - 1), (c, c)):
        check(rows[y][x] == OPAQUE_RED, "%s: the centre (%d,%d) is %s, not red" % (what, x, y, rows[y][x]))
    if not crisp:
        return

    step = max(1, size // 16)
    reach = max(2, size // 6)
    minute_row = [(x, rows[c - 1 - step][x]) for x in range(c - reach, c + reach)]
    hour_column = [(y, rows[y][c + step]) for y in range(c - reach, c + reach)]
    for name, line in (("minute hand", minute_row), ("hour hand", hour_column)):
        ink = [i for i, p in line if p != OPAQUE_WHITE]
        check(ink, "%s: no %s" % (what, name))
        check(all(p in (OPAQUE_WHITE, OPAQUE_BLACK) for _, p in line),
              "%s: the %s is not crisp: %s" % (what, name, [p for _, p in line if p != OPAQUE_WHITE]))
        check(ink == list(range(ink[0], ink[-1] + 1)) and ink[0] + ink[-1] + 1 == 2 * c,
              "%s: the %s is not one run centred on %d: %s" % (what, name, c, ink))


# ------------------------------------------------------------------ install
def install(build, destdir):
    r = run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=destdir))
    require_success(r, "cmake --install")
    return os.path.join(destdir, "usr")


def tree_files(root):
    found = []
    for folder, _, files in os.walk(root):
        found.extend(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return sorted(found)


def installed(build):
    """A context: a fresh DESTDIR install; -> the /usr inside it."""
    class Tree:
        def __enter__(self):
            self.tmp = tempfile.mkdtemp(prefix="zorvik-install-")
            return install(build, self.tmp)

        def __exit__(self, *exc):
            shutil.rmtree(self.tmp, ignore_errors=True)
    return Tree()


def install_tree(args):
    with tempfile.TemporaryDirectory(prefix="zorvik-install-") as tmp:
        usr = install(args.build, tmp)
        check(os.listdir(tmp) == ["usr"], "the install wrote outside the prefix: %s" % os.listdir(tmp))
        files = tree_files(usr)
        check(files == EXPECTED_FILES, "installed files differ:\n  extra %s\n  missing %s"
              % (sorted(set(files) - set(EXPECTED_FILES)), sorted(set(EXPECTED_FILES) - set(files))))
        binary = os.path.join(usr, "bin/zorvik")
        check(os.access(binary, os.X_OK), "bin/zorvik is not executable")
        for f in files:
            mode = os.stat(os.path.join(usr, f)).st_mode & 0o777
            check(mode == (0o755 if f == "bin/zorvik" else 0o644), "%s has mode %o" % (f, mode))
        r = run([binary, "--version"], env=without_display())
        check(r.returncode == 0 and text(r.stdout).startswith("zorvik %s\n" % args.version),
              "the installed binary says %r" % text(r.stdout))


def desktop_entry(args):
    with installed(args.build) as usr:
        path = os.path.join(usr, "share/applications/zorvik.desktop")
        r = run(["desktop-file-validate", path])
        check(r.returncode == 0 and not r.stdout.strip() and not r.stderr.strip(),
              "desktop-file-validate: %s %s" % (text(r.stdout), text(r.stderr)))
        with open(path) as f:
            entries = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for key, value in (("Type", "Application"), ("Name", "Zorvik"), ("Exec", "zorvik"),
                           ("Icon", "zorvik"), ("Categories", "Utility;Clock;")):
            check(entries.get(key) == value, "%s=%r, expected %r" % (key, entries.get(key), value))
        check(entries.get("Comment"), "no Comment")
        check(os.path.exists(os.path.join(usr, "bin", entries["Exec"])), "Exec names no installed program")


def metainfo(args):
    with installed(args.build) as usr:
        path = os.path.join(usr, "share/metainfo/zorvik.metainfo.xml")
        r = run(["appstreamcli", "validate", "--no-net", path])
        check(r.returncode == 0, "appstreamcli validate: %s %s" % (text(r.stdout), text(r.stderr)))
        root = ET.parse(path).getroot()
        check(root.tag == "component" and root.get("type") == "desktop-application", "not a desktop app")
        launchable = root.find("launchable")
        check(launchable is not None and launchable.get("type") == "desktop-id", "no desktop-id launchable")
        check(os.path.exists(os.path.join(usr, "share/applications", launchable.text)),
              "the launchable %s is not installed" % launchable.text)
        releases = [e.get("version") for e in root.iter("release")]
        check(releases and releases[0] == args.version, "the newest release is %s, not %s"
              % (releases, args.version))
        for tag in ("id", "name", "summary", "description", "metadata_license", "project_license",
                    "content_rating", "categories"):
            check(root.find(tag) is not None, "no <%s>" % tag)
        check(root.findtext("project_license") == "MIT", "project licence is not MIT")


def man_page(args):
    with installed(args.build) as usr:
        path = os.path.join(usr, "share/man/man1/zorvik.1.gz")
        source = read_gzip(path)
        r = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANWIDTH="80", MANPAGER="cat",
                                                            PAGER="cat", LC_ALL="C.UTF-8"))
        check(r.returncode == 0 and not r.stderr.strip(), "man -l warns: %s" % text(r.stderr))
        page = text(r.stdout)
        r = run(["groff", "-man", "-ww", "-z"], input=source.encode())
        check(r.returncode == 0 and not r.stderr.strip(), "groff warns: %s" % text(r.stderr))
        headings = [line.strip() for line in page.splitlines() if line and not line[0].isspace()]
        missing = [s for s in MAN_SECTIONS if s not in headings]
        check(not missing, "sections missing: %s (found %s)" % (missing, headings))
        for word in ("POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO", "SYSTEM_INI",
                     "USER_INI", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "SIGTERM", "SIGINT", "SIGHUP", "--help",
                     "--version", "[Zorvik]", "zorvik " + args.version):
            check(word in page, "the page does not mention %s" % word)
        check_button_names(source, "the manual page")
        for width in (60, 120):  # no line the formatter could not fit
            r = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANWIDTH=str(width), LC_ALL="C.UTF-8"))
            check(not r.stderr.strip(), "man at %d columns warns: %s" % (width, text(r.stderr)))


def icons(args):
    with installed(args.build) as usr:
        hicolor = os.path.join(usr, "share/icons/hicolor")
        for size in ICON_SIZES:
            path = os.path.join(hicolor, "%dx%d/apps/zorvik.png" % (size, size))
            with open(path, "rb") as f:
                width, height, rows = decode_png(f.read())
            check((width, height) == (size, size), "%s is %dx%d" % (path, width, height))
            check_clock_face(rows, size, "%dx%d icon" % (size, size))

        svg = os.path.join(hicolor, "scalable/apps/zorvik.svg")
        root = ET.parse(svg).getroot()
        check(root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox"), "not an SVG with a viewBox")
        if shutil.which("rsvg-convert"):
            r = run(["rsvg-convert", "-w", "64", "-h", "64", svg])
            require_success(r, "rsvg-convert")
            width, height, rows = decode_png(r.stdout)
            check((width, height) == (64, 64), "the SVG renders at %dx%d" % (width, height))
            # Scaled shapes land between pixels; only the design is checked.
            check_clock_face(rows, 64, "the SVG at 64x64", crisp=False)


def check_button_names(words, what):
    """The clock is dragged with the right mouse button; X's "button 2" is
    the middle one, so no text of ours numbers the buttons."""
    flat = " ".join(words.split())
    check("right mouse button" in flat, "%s does not say the right mouse button drags the clock" % what)
    check(not re.search(r"button [123]\b", flat, re.I), "%s numbers a mouse button: %r"
          % (what, re.findall(r".{0,30}button [123]\b.{0,10}", flat, re.I)))


# ------------------------------------------------------------------ command line
def without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(extra)
    return env


def command_line(args):
    """--help and --version answer on stdout without any display."""
    for display in (None, ":99999"):
        env = without_display(**({"DISPLAY": display} if display else {}))
        r = run([args.binary, "--help"], timeout=5, env=env)
        out = text(r.stdout)
        check(r.returncode == 0, "--help exits %d" % r.returncode)
        check(not r.stderr, "--help writes on stderr: %r" % text(r.stderr))
        check(out.startswith("Usage: zorvik"), "--help: %r" % out)
        for word in ("--help", "--version", "zorvik(1)"):
            check(word in out, "--help does not mention %s" % word)
        check_button_names(out, "--help")

        r = run([args.binary, "--version"], timeout=5, env=env)
        check(r.returncode == 0, "--version exits %d" % r.returncode)
        check(not r.stderr, "--version writes on stderr: %r" % text(r.stderr))
        check(text(r.stdout).splitlines()[0] == "zorvik " + args.version, "--version: %r" % text(r.stdout))

    # Output that cannot be written is a failure, not a silent success.
    if os.path.exists("/dev/full"):
        for option in ("--help", "--version"):
            with open("/dev/full", "w") as full:
                r = subprocess.run([args.binary, option], stdout=full, stderr=subprocess.PIPE, timeout=5,
                                   env=without_display())
            check(r.returncode == 1 and b"cannot write" in r.stderr,
                  "%s to a full disk: status %d, %r" % (option, r.returncode, text(r.stderr)))


BAD_ARGUMENTS = (["-h"], ["--bogus"], ["now"], [""], ["--"], ["-"], ["--help", "extra"],
                 ["--version", "--help"], ["--help=1"], ["--Version"])


def bad_arguments(args):
    """Any other argument: the usage on stderr, status 2 at once, and no
    clock: no window on the display and no settings written."""
    with XSession() as s:
        for argv in BAD_ARGUMENTS:
            started = time.monotonic()
            try:
                r = subprocess.run([args.binary] + argv, env=s.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=5)
            except subprocess.TimeoutExpired:
                raise TestFailure("%s: still running after 5 s" % argv)
            err = text(r.stderr)
            check(r.returncode == 2, "%s: exit status %d" % (argv, r.returncode))
            check(not r.stdout, "%s: writes on stdout: %r" % (argv, text(r.stdout)))
            check(err.startswith("zorvik: ") and "Usage: zorvik" in err, "%s: stderr %r" % (argv, err))
            check(time.monotonic() - started < 3, "%s: took %.1f s" % (argv, time.monotonic() - started))
            check(not s.find_windows(), "%s: a clock window appeared" % argv)
            check(not os.path.exists(s.profile), "%s: settings were written" % argv)
        # Without a display the argument is still the error that counts.
        r = run([args.binary, "--bogus"], timeout=5, env=without_display())
        check(r.returncode == 2 and "display" not in text(r.stderr).lower(),
              "--bogus without a display: %d %r" % (r.returncode, text(r.stderr)))


# ------------------------------------------------------------------ package
def deb_depends(field):
    """'a (>= 1), b | c' -> {'a', 'b', 'c'}"""
    names = set()
    for group in field.split(","):
        for choice in group.split("|"):
            if choice.strip():
                names.add(choice.split()[0])
    return names


MAINTAINER = "Zorvik Packager <packager@example.org>"
# Maintainers cpack refuses, with the option to set: none, a made-up host,
# an address without a name.
BAD_MAINTAINERS = ("", "Zorvik developers <zorvik@localhost>", "packager@example.org")


def parse_deb822(blob):
    """-> the paragraphs of a Debian control-style file, each a dict whose
    values keep their continuation lines (one space in, "." for empty)."""
    paragraphs = []
    for chunk in re.split(r"\n\s*\n", blob.strip("\n")):
        fields, key = {}, None
        for line in chunk.split("\n"):
            if line[:1] in (" ", "\t"):
                check(key, "a continuation line without a field: %r" % line)
                fields[key] += "\n" + line
            else:
                key, colon, value = line.partition(":")
                check(colon and key not in fields, "not a field line, or a field twice: %r" % line)
                fields[key] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def check_copyright(path, source):
    """Debian's machine-readable copyright file, saying what LICENSE says."""
    with open(path) as f:
        paragraphs = parse_deb822(f.read())
    header, files = paragraphs[0], paragraphs[1:]
    check(header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "copyright: Format is %r" % header.get("Format"))
    check(len(files) == 1 and files[0].get("Files") == "*", "copyright: paragraphs %s" % files)
    with open(os.path.join(source, "LICENSE")) as f:
        licence = f.read()
    holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M)
    check(holder and files[0].get("Copyright") == holder.group(1),
          "copyright: Copyright %r, LICENSE says %r" % (files[0].get("Copyright"), holder and holder.group(1)))
    name, _, body = files[0].get("License", "").partition("\n")
    check(name == "Expat", "copyright: License %r (Debian's name for this MIT licence is Expat)" % name)
    lines = [line[1:] for line in body.split("\n")]
    check(all(line.startswith(" ") for line in body.split("\n")), "copyright: a licence line not one space in")
    text_of_licence = "\n".join("" if line == "." else line for line in lines)
    permission = licence[licence.index("Permission"):].strip()
    check(text_of_licence == permission, "copyright: the licence text differs from LICENSE:\n%s" % text_of_licence)


def check_changelog(path, version, release_date):
    """A Debian changelog: this version, the maintainer's signature, the
    release date."""
    with tempfile.NamedTemporaryFile("w", suffix=".changelog") as plain:
        plain.write(read_gzip(path))
        plain.flush()
        r = run(["dpkg-parsechangelog", "-l", plain.name])
    require_success(r, "dpkg-parsechangelog")
    fields = parse_deb822(text(r.stdout))[0]
    check(fields.get("Version") == version, "changelog: Version %r" % fields.get("Version"))
    check(fields.get("Maintainer") == MAINTAINER, "changelog: signed by %r" % fields.get("Maintainer"))
    day = datetime.datetime.fromtimestamp(int(fields.get("Timestamp", "0")), datetime.timezone.utc).date()
    check(day.isoformat() == release_date, "changelog: dated %s (%r), released %s"
          % (day, fields.get("Date"), release_date))


def lintian(deb):
    """-> lintian's tags for the package; errors and warnings fail."""
    r = run(["lintian", "--no-cfg", "--display-info", "--fail-on", "error,warning", deb], timeout=300)
    tags = [line for line in text(r.stdout).splitlines() if re.match(r"^[EWIPXON]: ", line)]
    check(r.returncode != 1, "lintian could not check the package: %s" % text(r.stderr))
    check(r.returncode == 0 and not [t for t in tags if t[0] in "EW"],
          "lintian (%d):\n  %s" % (r.returncode, "\n  ".join(tags) or text(r.stdout)))
    return tags


def package(args):
    """A Release build without tests, packaged with cpack -G DEB, that
    lintian passes; a package without a real maintainer is refused."""
    with tempfile.TemporaryDirectory(prefix="zorvik-package-") as tmp:
        build = os.path.join(tmp, "build")

        def configure(maintainer):
            r = run(["cmake", "-S", args.source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                     "-DZORVIK_WERROR=ON", "-DZORVIK_MAINTAINER=" + maintainer], timeout=120)
            require_success(r, "configuring the Release build")

        configure("")  # the build itself needs no maintainer
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            check("GTest_DIR" not in f.read(), "a build without tests still looked for GoogleTest")
        r = run(["cmake", "--build", build, "-j4"], timeout=900)
        require_success(r, "the Release build")
        built = set()
        for folder, _, files in os.walk(build):
            if "CMakeFiles" in folder:
                continue
            for f in files:
                p = os.path.join(folder, f)
                if os.access(p, os.X_OK) and open(p, "rb").read(4) == b"\x7fELF":
                    built.add(f)
        check(built == {"zorvik", "wayland.so", "genres", "genicon"}, "the build without tests made %s" % sorted(built))

        for maintainer in BAD_MAINTAINERS:
            configure(maintainer)
            r = run(["cpack", "-G", "DEB"], timeout=300, cwd=build)
            out = text(r.stdout) + text(r.stderr)
            check(r.returncode != 0 and "-DZORVIK_MAINTAINER=" in out,
                  "cpack with the maintainer %r: status %d, %s" % (maintainer, r.returncode, out))
            made = [f for f in os.listdir(build) if f.endswith(".deb")]
            check(not made, "cpack with the maintainer %r made %s" % (maintainer, made))

        configure(MAINTAINER)
        r = run(["cpack", "-G", "DEB"], timeout=300, cwd=build)
        require_success(r, "cpack -G DEB")
        debs = [f for f in os.listdir(build) if f.endswith(".deb")]
        check(len(debs) == 1, "cpack made %s" % debs)
        deb = os.path.join(build, debs[0])

        def field(name):
            return text(run(["dpkg-deb", "-f", deb, name]).stdout).strip()

        arch = text(run(["dpkg", "--print-architecture"]).stdout).strip()
        check(debs[0] == "zorvik_%s_%s.deb" % (args.version, arch), "package file %s" % debs[0])
        check(field("Package") == "zorvik", "Package: %s" % field("Package"))
        check(field("Version") == args.version, "Version: %s" % field("Version"))
        check(field("Architecture") == arch, "Architecture: %s" % field("Architecture"))
        check(field("Section") in ("x11", "utils"), "Section: %s" % field("Section"))
        check(field("Maintainer") == MAINTAINER, "Maintainer: %s" % field("Maintainer"))
        check(field("Description"), "no Description")
        depends = deb_depends(field("Depends"))
        for name in ("libc6", "libcairo2", "libx11-6", "libwayland-client0", "libxkbcommon0", "fonts-dejavu-core"):
            check(name in depends, "Depends lacks %s: %s" % (name, field("Depends")))
        check(depends & {"libfontconfig1", "libfreetype6"}, "Depends has no font library: %s" % field("Depends"))
        check(not depends & {"libstdc++6", "libgcc-s1"}, "the static runtime is a dependency: %s"
              % field("Depends"))

        listing = text(run(["dpkg-deb", "-c", deb]).stdout).splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in listing if not line.startswith("d"))
        check(all(line.split()[-1].startswith("./usr/") for line in listing if line.split()[-1] != "./"),
              "the package installs outside /usr")
        check(files == PACKAGED_FILES, "packaged files differ:\n  extra %s\n  missing %s"
              % (sorted(set(files) - set(PACKAGED_FILES)), sorted(set(PACKAGED_FILES) - set(files))))
        control = text(run(["sh", "-c", "dpkg-deb --ctrl-tarfile \"$1\" | tar -t", "-", deb]).stdout).split()
        scripts = [c for c in control if os.path.basename(c) in ("preinst", "postinst", "prerm", "postrm")]
        check(not scripts, "maintainer scripts: %s" % scripts)

        unpacked = os.path.join(tmp, "unpacked")
        require_success(run(["dpkg-deb", "-x", deb, unpacked]), "dpkg-deb -x")
        binary = os.path.join(unpacked, "usr/bin/zorvik")
        r = run(["file", "-b", binary])
        check("not stripped" not in text(r.stdout) and "stripped" in text(r.stdout),
              "the packaged binary is not stripped: %s" % text(r.stdout))
        r = run([binary, "--version"], env=without_display())
        check(r.returncode == 0 and text(r.stdout).startswith("zorvik %s\n" % args.version),
              "the packaged binary says %r" % text(r.stdout))
        docs = os.path.join(unpacked, "usr/share/doc/zorvik")
        check_copyright(os.path.join(docs, "copyright"), args.source)
        check_changelog(os.path.join(docs, "changelog.gz"), args.version, args.release_date)
        read_gzip(os.path.join(unpacked, "usr/share/man/man1/zorvik.1.gz"))
        tags = lintian(deb)
        print("lintian: %s" % ("; ".join(tags) or "no tags"))


CASES = {
    "install_tree": install_tree,
    "desktop_entry": desktop_entry,
    "metainfo": metainfo,
    "man_page": man_page,
    "icons": icons,
    "command_line": command_line,
    "bad_arguments": bad_arguments,
    "package": package,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", help="the build folder to install from")
    parser.add_argument("--binary", help="the clock binary")
    parser.add_argument("--source", help="the source folder, for a build of its own")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--release-date", help="the day this version was released, YYYY-MM-DD")
    args = parser.parse_args()
    return run_case(lambda: CASES[args.case](args))


if __name__ == "__main__":
    sys.exit(main())
