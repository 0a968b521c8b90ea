// The sequence check the scenario tests lean on: a check that passed on a
// wrong trace would make every table over it say nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/zorvik.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

// Tests the trace helpers on records built by hand, so no program run is involved. The fixture
// lays down four records, two calls around two sent messages, and the tests match expected lines
// against them or against lists of their own, then cut and count them. Rows that must fail matter
// as much as rows that must match, since a matcher that accepts everything would pass the rest.
pm::TraceRecord CallRecord(const char* name) { return { pm::TraceRecord::Kind::Call, name }; }
pm::TraceRecord SentRecord(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr)
{
    return { pm::TraceRecord::Kind::Sent, "", hwnd, msg, mp1, mp2 };
}

class Sequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it would wipe the handles set next. Those handles are what
        // the expected lines mean by "frame" and "client".
        ResetProgramVariables();
        AppContext.hwndFrame = 0x1001;
        AppContext.hwndClient = 0x1002;
        records = {
            CallRecord("WinInitialize"),
            SentRecord(0x1001, WM_CREATE),
            SentRecord(0x1002, WM_SIZE, nullptr, MPFROM2SHORT(200, 20)),
            CallRecord("PrfWriteProfileData POSITION"),
        };
    }
    // AppContext outlives the test, so the made-up handles must not reach the next one in the
    // process.
    void TearDown() override { ResetProgramVariables(); }
    std::vector<pm::TraceRecord> records;
};

// Parameters count only when a line asks for them: plain WM_SIZE lines match whatever the record
// carries, while WITH_MP2 compares mp2, so 201 fails against the recorded 200.
TEST_F(Sequence, MatchesOnlyTheSameOrderOfCallsWindowsMessagesAndAskedParameters)
{
    struct Case {
        const char* name;
        std::vector<TraceLine> expected;
        Tail tail;
        bool matches;
    };
    // Apart from PrefixWithoutTail, the rows that must fail use Tail::Any, so leftover records
    // cannot be the cause and only the named difference can. Tail::Any excuses extra records,
    // never extra expected lines, as the last row shows.
    const Case cases[] = {
        { "Same", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE }, { SENT, "client", WM_SIZE },
                      { CALL, "PrfWriteProfileData POSITION" } },
            Tail::None, true },
        { "AnyWindowAndParameters", { { CALL, "WinInitialize" }, { SENT, nullptr, WM_CREATE },
                                        { SENT, "client", WM_SIZE, WITH_MP2, nullptr, MPFROM2SHORT(200, 20) },
                                        { CALL, "PrfWriteProfileData POSITION" } },
            Tail::None, true },
        { "OptionalLineMissing", { { CALL, "WinInitialize" }, { CALL, "WinCreateMsgQueue", 0, OPTIONAL },
                                     { SENT, "frame", WM_CREATE }, { SENT, "client", WM_SIZE },
                                     { CALL, "PrfWriteProfileData POSITION" } },
            Tail::None, true },
        { "PrefixWithAnyTail", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE } }, Tail::Any, true },
        { "PrefixWithoutTail", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE } }, Tail::None, false },
        { "OtherWindow", { { CALL, "WinInitialize" }, { SENT, "client", WM_CREATE } }, Tail::Any, false },
        { "OtherParameter", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE },
                                { SENT, "client", WM_SIZE, WITH_MP2, nullptr, MPFROM2SHORT(201, 20) } },
            Tail::Any, false },
        { "PostedForSent", { { CALL, "WinInitialize" }, { POSTED, "frame", WM_CREATE } }, Tail::Any, false },
        { "CallNameIsWhole", { { CALL, "WinInit" } }, Tail::Any, false },
        { "MoreThanTheRecords", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE }, { SENT, "client", WM_SIZE },
                                    { CALL, "PrfWriteProfileData POSITION" }, { CALL, "DosExit" } },
            Tail::Any, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<bool>(MatchesSequence(records, c.expected, c.tail)), c.matches) << c.name;
}

// Queries are passed over on both sides, whether only recorded or only expected.
// PrfQueryProfileData is the exception and must match.
TEST_F(Sequence, QuestionsAreNeverRequiredAndNeverInTheWay)
{
    const std::vector<pm::TraceRecord> asked {
        CallRecord("WinInitialize"),
        CallRecord("WinQueryWindow"),
        SentRecord(0x1001, WM_CREATE),
        CallRecord("GpiQueryTextBox"),
        CallRecord("PrfQueryProfileData POSITION"),
        CallRecord("WinIsWindowVisible"),
    };
    struct Case {
        const char* name;
        std::vector<TraceLine> expected;
        // No tail is given in these rows; the matcher's default does not accept leftovers, which
        // is why the unlisted profile read at the end fails its row.
        bool matches;
    };
    const Case cases[] = {
        { "ExtraQueriesIgnored", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE },
                                     { CALL, "PrfQueryProfileData POSITION" } },
            true },
        { "MissingQueryIgnored", { { CALL, "WinInitialize" }, { CALL, "WinQueryWindowRect" }, { SENT, "frame", WM_CREATE },
                                     { CALL, "GpiQueryTextBox" }, { CALL, "PrfQueryProfileData POSITION" } },
            true },
        // The profile's reads are the program's interface: required.
        { "ProfileReadIsRequired", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE } }, false },
        { "StateChangeStillRequired", { { CALL, "WinInitialize" }, { SENT, "frame", WM_CREATE },
                                          { CALL, "WinSetWindowPos" }, { CALL, "PrfQueryProfileData POSITION" } },
            false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<bool>(MatchesSequence(asked, c.expected)), c.matches) << c.name;
}

TEST_F(Sequence, AMismatchShowsBothWholeSequencesAndWhereTheyPart)
{
    // Longer than gtest shows of a container, with the fault at the end.
    std::vector<pm::TraceRecord> many;
    std::vector<TraceLine> expected;
    // Forty equal pairs take numbers 0 to 39, so the differing pair is number 40. The pairs are
    // queries, which shows that the report lists and numbers those too.
    for (int i = 0; i < 40; ++i) {
        many.push_back(CallRecord("WinQueryWindow"));
        expected.push_back({ CALL, "WinQueryWindow" });
    }
    // Neither of these two calls is a query, so the matcher cannot pass over them.
    many.push_back(CallRecord("WinEndPaint"));
    expected.push_back({ CALL, "WinDrawText" });
    const std::string report = MatchesSequence(many, expected).message();
    EXPECT_NE(report.find("expected line 40 differs from record 40"), std::string::npos) << report;
    EXPECT_NE(report.find(" >40: call WinDrawText"), std::string::npos) << report;
    EXPECT_NE(report.find(" >40: call WinEndPaint"), std::string::npos) << report;
    // The first entry must still be there, without the mark that precedes the differing one: the
    // report is not cut short.
    EXPECT_NE(report.find("  0: call WinQueryWindow"), std::string::npos) << report;
}

TEST_F(Sequence, CutsAndCountsFindCallsByWholeName)
{
    // The name ends at the space and the rest is the argument, so "PrfWrite" finds nothing.
    EXPECT_EQ(Count(records, IsCall("PrfWriteProfileData")), 1);
    EXPECT_EQ(Count(records, IsCall("PrfWrite")), 0);
    EXPECT_EQ(CallArguments(records, "PrfWriteProfileData"), std::vector<std::string> { "POSITION" });
    // Before leaves out the matching record and From keeps it: WM_SIZE is third of four, so each
    // gives two.
    EXPECT_EQ(Before(records, IsMessage(WM_SIZE)).size(), 2u);
    EXPECT_EQ(From(records, IsMessage(WM_SIZE, 0x1002)).size(), 2u);
    EXPECT_EQ(From(records, IsMessage(WM_SIZE, 0x1001)).size(), 0u);
    EXPECT_EQ(AfterLast(records, IsMessage(WM_CREATE)).size(), 2u);
    // Without a match AfterLast returns everything, whereas From returns nothing.
    EXPECT_EQ(AfterLast(records, IsCall("DosExit")).size(), records.size());
    EXPECT_EQ(Count(records, IsPosted(WM_CREATE)), 0);
}

} // namespace
} // namespace zorvik_test
