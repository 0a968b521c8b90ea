#include "support/trace.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include "app/zorvik.h"

namespace zorvik_test {
namespace {

std::string Hex(std::uintptr_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string Hex(MPARAM mp) { return Hex(reinterpret_cast<std::uintptr_t>(mp)); }

std::string MessageName(ULONG msg)
{
    struct Name {
        ULONG msg;
        const char* name;
    };
    static const Name names[] = {
        { WM_CREATE, "WM_CREATE" },
        { WM_DESTROY, "WM_DESTROY" },
        { WM_SIZE, "WM_SIZE" },
        { WM_ACTIVATE, "WM_ACTIVATE" },
        { WM_SETFOCUS, "WM_SETFOCUS" },
        { WM_COMMAND, "WM_COMMAND" },
        { WM_PAINT, "WM_PAINT" },
        { WM_TIMER, "WM_TIMER" },
        { WM_CLOSE, "WM_CLOSE" },
        { WM_CONTROL, "WM_CONTROL" },
        { WM_INITDLG, "WM_INITDLG" },
        { WM_BUTTON1DOWN, "WM_BUTTON1DOWN" },
        { WM_BUTTON2DOWN, "WM_BUTTON2DOWN" },
        { WM_CHAR, "WM_CHAR" },
        { WM_USER, "WM_USER" },
        { BM_CLICK, "BM_CLICK" },
    };
    for (const auto& n : names)
        if (n.msg == msg)
            return n.name;
    return "msg " + Hex(msg);
}

std::map<HWND, std::string>& GivenNames()
{
    static std::map<HWND, std::string> names;
    return names;
}

std::string WindowName(HWND hwnd)
{
    if (const auto given = GivenNames().find(hwnd); given != GivenNames().end())
        return given->second;
    if (hwnd != NULLHANDLE && hwnd == AppContext.hwndFrame)
        return "frame";
    if (hwnd != NULLHANDLE && hwnd == AppContext.hwndClient)
        return "client";
    return Hex(hwnd);
}

const char* FlowName(Flow flow) { return flow == CALL ? "call" : flow == SENT ? "sent" : "posted"; }

Flow FlowOf(const pm::TraceRecord& r)
{
    switch (r.kind) {
    case pm::TraceRecord::Kind::Call: return CALL;
    case pm::TraceRecord::Kind::Sent: return SENT;
    case pm::TraceRecord::Kind::Posted: return POSTED;
    }
    return CALL;
}

// Calls that only ask (a window's parent or rectangle, a text's box): a
// table may name them, but one more or one fewer of them is no fault.
bool IsQueryName(std::string_view name)
{
    return name.starts_with("WinQuery") || name.starts_with("GpiQuery") || name.starts_with("WinIsWindow");
}

bool IsQuery(const pm::TraceRecord& r) { return r.kind == pm::TraceRecord::Kind::Call && IsQueryName(r.name); }
bool IsQueryLine(const TraceLine& line) { return line.flow == CALL && IsQueryName(line.what); }

std::string Describe(const TraceLine& line)
{
    std::string text = FlowName(line.flow);
    if (line.flow == CALL)
        return text + " " + line.what;
    text += std::string(" ") + (line.what ? line.what : "(any window)") + " " + MessageName(line.msg);
    if (line.flags & (WITH_MP1 | WITH_MP2))
        text += " (" + (line.flags & WITH_MP1 ? Hex(line.mp1) : "*") + ", "
            + (line.flags & WITH_MP2 ? Hex(line.mp2) : "*") + ")";
    if ((line.flags & OPTIONAL) || IsQueryLine(line))
        text += " [optional]";
    return text;
}

bool Matches(const TraceLine& line, const pm::TraceRecord& r)
{
    if (FlowOf(r) != line.flow)
        return false;
    if (line.flow == CALL)
        return r.name == line.what;
    return r.msg == line.msg && (!line.what || WindowName(r.hwnd) == line.what)
        && (!(line.flags & WITH_MP1) || r.mp1 == line.mp1) && (!(line.flags & WITH_MP2) || r.mp2 == line.mp2);
}

} // namespace

void NameWindow(HWND hwnd, std::string name) { GivenNames()[hwnd] = std::move(name); }
void ClearWindowNames() { GivenNames().clear(); }

std::string Describe(const pm::TraceRecord& r)
{
    const Flow flow = FlowOf(r);
    if (flow == CALL)
        return "call " + r.name;
    return std::string(FlowName(flow)) + " " + WindowName(r.hwnd) + " " + MessageName(r.msg) + " (" + Hex(r.mp1)
        + ", " + Hex(r.mp2) + ")";
}

::testing::AssertionResult MatchesSequence(Records actual, std::span<const TraceLine> expected, Tail tail)
{
    std::size_t e = 0, a = 0;
    std::string fault;
    while (e < expected.size() && fault.empty()) {
        if (a < actual.size() && Matches(expected[e], actual[a])) {
            ++e;
            ++a;
        } else if (a < actual.size() && IsQuery(actual[a])) {
            ++a; // a question more than the table names changes nothing
        } else if ((expected[e].flags & OPTIONAL) || IsQueryLine(expected[e])) {
            ++e;
        } else {
            fault = a < actual.size() ? "expected line " + std::to_string(e) + " differs from record "
                    + std::to_string(a)
                                      : "the records end before expected line " + std::to_string(e);
        }
    }
    while (tail == Tail::None && a < actual.size() && IsQuery(actual[a]))
        ++a;
    if (fault.empty() && tail == Tail::None && a < actual.size())
        fault = "record " + std::to_string(a) + " comes after the expected end";
    if (fault.empty())
        return ::testing::AssertionSuccess();

    // Everything, so that a fault near the end of a long table shows too; a
    // run that goes on past the table shows a few records more.
    std::ostringstream out;
    out << fault << "\nexpected (" << expected.size() << " lines):\n";
    for (std::size_t i = 0; i < expected.size(); ++i)
        out << (i == e ? " >" : "  ") << i << ": " << Describe(expected[i]) << "\n";
    const std::size_t shown = tail == Tail::None ? actual.size() : std::min(actual.size(), std::max(a, expected.size()) + 5);
    out << "actual (" << actual.size() << " records):\n";
    for (std::size_t i = 0; i < shown; ++i)
        out << (i == a ? " >" : "  ") << i << ": " << Describe(actual[i]) << "\n";
    if (shown < actual.size())
        out << "  ... " << actual.size() - shown << " more\n";
    return ::testing::AssertionFailure() << out.str();
}

RecordTest IsCall(std::string name)
{
    return [name = std::move(name)](const pm::TraceRecord& r) {
        return r.kind == pm::TraceRecord::Kind::Call && r.name.starts_with(name)
            && (r.name.size() == name.size() || r.name[name.size()] == ' ');
    };
}

RecordTest IsMessage(ULONG msg, HWND hwnd)
{
    return [msg, hwnd](const pm::TraceRecord& r) {
        return r.kind != pm::TraceRecord::Kind::Call && r.msg == msg && (hwnd == NULLHANDLE || r.hwnd == hwnd);
    };
}

RecordTest IsPosted(ULONG msg, HWND hwnd)
{
    return [msg, hwnd](const pm::TraceRecord& r) {
        return r.kind == pm::TraceRecord::Kind::Posted && r.msg == msg && (hwnd == NULLHANDLE || r.hwnd == hwnd);
    };
}

int Count(Records records, const RecordTest& test)
{
    return static_cast<int>(std::count_if(records.begin(), records.end(), test));
}

std::vector<pm::TraceRecord> Select(Records records, const RecordTest& test)
{
    std::vector<pm::TraceRecord> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out), test);
    return out;
}

Records Before(Records records, const RecordTest& test)
{
    const auto end = std::find_if(records.begin(), records.end(), test);
    return records.first(static_cast<std::size_t>(end - records.begin()));
}

Records From(Records records, const RecordTest& test)
{
    const auto start = std::find_if(records.begin(), records.end(), test);
    return records.subspan(static_cast<std::size_t>(start - records.begin()));
}

Records AfterLast(Records records, const RecordTest& test)
{
    const auto last = std::find_if(records.rbegin(), records.rend(), test);
    return records.subspan(static_cast<std::size_t>(records.rend() - last));
}

std::vector<std::string> CallArguments(Records records, const std::string& name)
{
    std::vector<std::string> out;
    const RecordTest isCall = IsCall(name);
    for (const auto& r : records)
        if (isCall(r))
            out.push_back(r.name.size() > name.size() ? r.name.substr(name.size() + 1) : "");
    return out;
}

std::vector<std::string> WritesBeforeClose(Records records)
{
    return CallArguments(Before(records, IsMessage(WM_CLOSE)), "PrfWriteProfileData");
}

} // namespace zorvik_test
