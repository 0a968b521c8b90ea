// Reports platform calls and delivered messages to a test's tracer (the
// calls with ApiCall, declared in pm/builtin.h for the controls too).
//
// Only the calls that a program makes are reported, not the platform's calls
// to itself: an ApiCall inside another one stays silent, while a window
// procedure called from inside the platform starts afresh (ProcScope).
#pragma once

#include <string_view>

#include "pm/builtin.h"
#include "pm/runtime.h"

namespace pm {

class ProcScope {
public:
    // A procedure of the platform's own (a frame, a control) makes no calls
    // of the program's: those stay silent.
    explicit ProcScope(bool builtin = false);
    ~ProcScope();
    ProcScope(const ProcScope&) = delete;
    ProcScope& operator=(const ProcScope&) = delete;

private:
    int saved_;
};

void TraceMessage(TraceRecord::Kind kind, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
