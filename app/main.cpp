// The process entry: it gives the layer the program's identity first; the
// command line is answered here, before any display is opened; then the
// runtime opens a desktop from the entry's table of backends and calls
// RunApp, and again after a restart.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "pm/backend.h"
#include "pm/runtime.h"
#include "end_signals.h"
#include "pm/wayland/wayland_entry.h"
#include "pm/x11/x11_backend.h"
#include "version.h"

namespace {

const char usageText[] =
    "Usage: zorvik [--help | --version]\n"
    "A one-line desktop clock for X11 and Wayland: the date and time in a format\n"
    "you choose, in a small borderless window. The left mouse button opens its\n"
    "menu; drag the clock with the right mouse button.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The settings live in $XDG_CONFIG_HOME/zorvik/system.ini. See zorvik(1).\n";

const char versionText[] =
    "zorvik %s\n"
    "Copyright (c) 2026 The Zorvik developers. MIT License.\n";

// A help or version text that did not reach its reader is a failure, as it
// is for any GNU tool: `zorvik --version >/dev/full` must not say 0.
int FinishOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("zorvik: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv, char** envp)
{
    pm::SetProgramIdentity(ProgramNames());
    const bool help = argc >= 2 && std::strcmp(argv[1], "--help") == 0;
    const bool version = argc >= 2 && std::strcmp(argv[1], "--version") == 0;
    if (argc == 2 && help) {
        std::fputs(usageText, stdout);
        return FinishOutput();
    }
    if (argc == 2 && version) {
        std::printf(versionText, ZORVIK_VERSION);
        return FinishOutput();
    }
    if (argc > 1) {
        // The clock takes no arguments; starting it anyway would hide the
        // mistake behind a window.
        if (help || version)
            std::fprintf(stderr, "zorvik: %s takes no other arguments\n", argv[1]);
        else if (argv[1][0] == '-')
            std::fprintf(stderr, "zorvik: unrecognized option '%s'\n", argv[1]);
        else
            std::fprintf(stderr, "zorvik: unexpected argument '%s'\n", argv[1]);
        std::fputs(usageText, stderr);
        return 2;
    }
    // From here a session manager may end us at any moment, even before the
    // display is open. The answers above keep the default: a help text
    // blocked on a full pipe must still die of SIGTERM.
    pm::CatchEndSignals();
    // The entry names the desktops, so that the tests, which run the same
    // program on the headless one, carry no X11 code. The first that can run
    // here opens, unless ZORVIK_BACKEND names one: a Wayland compositor with
    // layer-shell before X11, which every other desktop offers (Xwayland).
    const pm::BackendEntry backends[] = {
        pm::wayland::Entry(),
        pm::x11::Entry(),
    };
    pm::SetBackendTable(backends);
    return pm::RunMain(RunApp, argc, argv, envp, PrepareProgram);
}
