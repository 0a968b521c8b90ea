/*
 * Keeps one nesting depth that decides whether a call is reported: ApiCall raises and lowers it,
 * ProcScope replaces and restores it. Both count on being destroyed in reverse order of
 * construction.
 */
#include "trace.h"

#include <string>

namespace pm {
namespace {

[[gnu::hot]] std::function<void(const TraceRecord&)>& Tracer()
{
    static std::function<void(const TraceRecord&)> t;
    return t;
}

int depth = 0;

} // namespace

void SetTracer(std::function<void(const TraceRecord&)> t) { Tracer() = std::move(t); }

[[gnu::hot]] ApiCall::ApiCall(std::string_view name, std::string_view detail)
{
    // The depth rises even with no tracer set, because the destructor lowers it regardless.
    if (depth++ == 0)
        if (auto& t = Tracer()) {
            TraceRecord r;
            r.kind = TraceRecord::Kind::Call;
            r.name = std::string(name);
            if (!detail.empty()) {
                r.name += ' ';
                r.name += detail;
            }
            t(r);
        }
}

[[gnu::hot]] ApiCall::~ApiCall() { --depth; }

[[gnu::hot]] ProcScope::ProcScope(bool builtin)
    : saved_(depth)
{
    // At 1 an ApiCall inside finds a nonzero depth and stays silent; at 0 it is reported.
    depth = builtin ? 1 : 0;
}

[[gnu::hot]] ProcScope::~ProcScope() { depth = saved_; }

[[gnu::hot]] void TraceMessage(TraceRecord::Kind kind, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (auto& t = Tracer())
        t(TraceRecord { kind, {}, hwnd, msg, mp1, mp2 });
}

} // namespace pm
