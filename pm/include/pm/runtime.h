// What runs around the program: the process entry that calls the program's
// main function (and calls it again for a restart), the program's resources,
// and the hooks that tests use to watch and steer the platform. RunMain lives
// in pm/runtime/runmain.cpp, its own library that links no backend: the
// program's entry (app/main.cpp) gives the layer its table of backends
// (SetBackendTable, pm/backend.h), a test installs the headless one. Start
// reading at RunMain.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pm/pm.h"

namespace pm {

// Thrown by DosExit; the process entry turns it into the exit status.
struct ProcessExit {
    int code = 0;
};

// Thrown to run the program's main function afresh with nothing of the ended
// instance left on the stack.
struct MainRestart {};

using MainFunction = int (*)(int, char**, char**);

// Prepares the runtime (locale, lead-byte table, the built-in classes), opens
// the desktop (the backend in use, else one from the table that
// SetBackendTable gave: OpenDesktop), then calls `main` until it ends without
// asking for a restart. `prepare` runs once, after the locale is set and
// before the first call. Returns the exit status: 1 when no desktop opens.
int RunMain(MainFunction main, int argc, char** argv, char** envp, void (*prepare)() = nullptr);

// ------------------------------------------------------------------ resources
struct StringResource {
    ULONG id;
    const char* text;
};

// The program's own resources, addressed with module NULLHANDLE.
void SetProgramStrings(std::span<const StringResource> strings);

// The pointer resource (RT_POINTER, module NULLHANDLE) that the desktop's
// window lists and task bars show for the program's windows. PM takes a
// frame's icon from FCF_ICON; a program without one still has a face here.
void SetProgramIcon(ULONG pointerId);

// The command line that started the process, as a session manager restarts
// it; RunMain records it before the desktop opens.
void SetCommandLine(int argc, char** argv);
std::span<const std::string> CommandLine();

// -------------------------------------------------------------- test hooks
// Replaces the wall clock that DosGetDateTime reads; an empty function gives
// back the system's (or the backend's) clock.
void SetDateTimeSource(std::function<DATETIME()> source);

// One event in the life of the platform, as a message-sequence test sees it.
struct TraceRecord {
    enum class Kind { Call, Sent, Posted };
    Kind kind = Kind::Call;
    std::string name; // the platform call, for Kind::Call; profile calls add " KEY"
    HWND hwnd = NULLHANDLE;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
};

// Every platform call named in TraceRecord and every message delivered to a
// window procedure is reported while a tracer is set.
void SetTracer(std::function<void(const TraceRecord&)> tracer);

// The titles of the task list's entries whose windows still exist.
std::vector<std::string> SwitchListTitles();

} // namespace pm
