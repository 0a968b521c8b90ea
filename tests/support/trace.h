// Reading the trace of a run, in the manner of Wine's message tests: the
// trace records every platform call and every delivered message; a test
// states the order it expects as a static table and MatchesSequence compares,
// printing the whole expected and actual sequence on a mismatch.
//
//   static const TraceLine ending[] = {
//       { POSTED, "client", WM_CLOSE },
//       { CALL, "PrfWriteProfileData POSITION" },
//       { SENT, "frame", WM_DESTROY },
//       { SENT, nullptr, WM_CONTROL, WITH_MP1, MPFROM2SHORT(IDC_FG_SET, VN_SELECT) },
//   };
//   EXPECT_TRUE(MatchesSequence(From(app.traceRecords(), IsMessage(WM_CLOSE)), ending));
//
// The table holds the messages and the calls that change state; calls that
// only ask (WinQuery..., GpiQuery..., WinIsWindow...) may stand in it too,
// but are matched where they come and are never required: a harmless extra
// question does not break a table, as in Wine's tests. The profile's reads
// are no such questions: they are the program's own interface.
//
// Windows are named as the program knows them: "frame" and "client" are
// AppContext's; a test may name others (NameWindow); any other shows as its
// handle.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"
#include "pm/runtime.h"

namespace zorvik_test {

using Records = std::span<const pm::TraceRecord>;

enum Flow { CALL, SENT, POSTED };

// TraceLine flags: the line may be missing; the message's parameters must
// be these.
inline constexpr unsigned OPTIONAL = 1;
inline constexpr unsigned WITH_MP1 = 2;
inline constexpr unsigned WITH_MP2 = 4;

struct TraceLine {
    Flow flow;
    // CALL: the call's name as traced (a profile call adds its key, a
    // drawing its text). SENT, POSTED: the window, or nullptr for any.
    const char* what;
    ULONG msg = 0;
    unsigned flags = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
};

enum class Tail {
    None, // the records end where the table ends
    Any,  // more records may follow
};

// Names a window for tables and reports beside the program's "frame" and
// "client" (a test's own dialog and its controls); ClearWindowNames forgets
// every name given.
void NameWindow(HWND hwnd, std::string name);
void ClearWindowNames();

::testing::AssertionResult MatchesSequence(Records actual, std::span<const TraceLine> expected, Tail tail = Tail::None);

// One record as MatchesSequence prints it: "call WinInitialize",
// "sent client WM_CREATE", "sent 0x1005 WM_CONTROL (0x40067, 0x70002)".
std::string Describe(const pm::TraceRecord& r);

// Tests of one record, for counting and cutting the trace.
using RecordTest = std::function<bool(const pm::TraceRecord&)>;
// A call by this name, with or without what the trace adds after it.
RecordTest IsCall(std::string name);
// A message sent or posted; to this window only when one is given.
RecordTest IsMessage(ULONG msg, HWND hwnd = NULLHANDLE);
RecordTest IsPosted(ULONG msg, HWND hwnd = NULLHANDLE);

int Count(Records records, const RecordTest& test);
std::vector<pm::TraceRecord> Select(Records records, const RecordTest& test);
// The records before the first that passes; all of them when none does.
Records Before(Records records, const RecordTest& test);
// The records from the first that passes; none when none does.
Records From(Records records, const RecordTest& test);
// The records after the last that passes; all of them when none does.
Records AfterLast(Records records, const RecordTest& test);
// What the trace adds to each call of this name: a profile call's key.
std::vector<std::string> CallArguments(Records records, const std::string& name);
// The keys the program wrote to the profile before it was first asked to
// close (by the desktop at the end of a run, or by the user).
std::vector<std::string> WritesBeforeClose(Records records);

} // namespace zorvik_test
