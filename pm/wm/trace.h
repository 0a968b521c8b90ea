// Reports platform calls and delivered messages to a test's tracer.
//
// Only the calls that a program makes are reported, not the platform's calls
// to itself: an ApiCall inside another one stays silent, while a window
// procedure called from inside the platform starts afresh (ProcScope).
#pragma once

#include <string_view>

#include "pm/runtime.h"

namespace pm {

class ApiCall {
public:
    // detail (a key, a text) follows the name after a blank in the record.
    explicit ApiCall(std::string_view name, std::string_view detail = {});
    ~ApiCall();
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;
};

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
