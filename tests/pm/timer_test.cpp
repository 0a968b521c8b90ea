// Timers on the headless desktop: a timer of whole seconds ticks on the wall
// clock's second, whatever the moment it was started and however the wall
// clock is set meanwhile; any other keeps its own grid.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using pm::headless::HeadlessBackend;
using zorvik_test::CaseName;
using zorvik_test::PrintTo;

struct Tick {
    ULONG id;
    pm::Millis time;
    DATETIME wall; // what DosGetDateTime said as the tick was handled
};

std::vector<Tick>* ticks = nullptr;
HeadlessBackend* recordingDesktop = nullptr; // the fixture's, for the procedure

MRESULT TickRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_TIMER && ticks) {
        Tick t { SHORT1FROMMP(mp1), recordingDesktop->now(), {} };
        DosGetDateTime(&t.wall);
        ticks->push_back(t);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Timers : public zorvik_test::PlatformFixture<> {
protected:
    Timers()
        : PlatformFixture({ 640, 480 })
    {
    }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        recordingDesktop = desktop;
        WinRegisterClass(hab, "TickRecorder", TickRecorder, 0, 0);
        ticks = &seen;
    }
    void TearDown() override
    {
        ticks = nullptr;
        PlatformFixture::TearDown();
    }

    // A window whose wall clock stands `hundredths` into its second at
    // virtual time 0.
    HWND Start(UCHAR hundredths)
    {
        desktop->setWallClock(DATETIME { 14, 30, 5, hundredths, 4, 4, 1993, 0, 0 });
        ULONG flags = 0;
        HWND client = NULLHANDLE;
        WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "TickRecorder", nullptr, 0, NULLHANDLE, 0, &client);
        return client;
    }


    std::vector<pm::Millis> TimesOf(ULONG id) const
    {
        std::vector<pm::Millis> out;
        for (const auto& t : seen)
            if (t.id == id)
                out.push_back(t.time);
        return out;
    }

    std::vector<Tick> seen;
};

struct PhaseCase {
    const char* name;
    UCHAR hundredths;     // where the wall clock stands in its second at 0
    pm::Millis startAt;   // when the timer is started
    ULONG period;
    std::vector<pm::Millis> expected; // the ticks until 4000
};

class TimerPhase : public Timers, public ::testing::WithParamInterface<PhaseCase> { };

TEST_P(TimerPhase, WholeSecondsTickOnTheWallSecondOthersOnTheirGrid)
{
    const auto& c = GetParam();
    const HWND client = Start(c.hundredths);
    RunUntil(c.startAt);
    ASSERT_EQ(WinStartTimer(hab, client, 1, c.period), 1u);
    RunUntil(4000);
    EXPECT_EQ(TimesOf(1), c.expected);
    if (c.period % 1000 == 0) {
        for (const auto& t : seen)
            EXPECT_EQ(t.wall.hundredths, 0) << "the tick at " << t.time << " must come as the second begins";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, TimerPhase,
    ::testing::Values(PhaseCase { "StartOnTheSecond", 0, 0, 1000, { 1000, 2000, 3000, 4000 } },
        PhaseCase { "StartMidSecond", 37, 0, 1000, { 630, 1630, 2630, 3630 } },
        PhaseCase { "StartJustBeforeTheSecond", 99, 5, 1000, { 10, 1010, 2010, 3010 } },
        PhaseCase { "StartExactlyAsASecondBegins", 37, 630, 1000, { 1630, 2630, 3630 } },
        PhaseCase { "TwoSeconds", 37, 100, 2000, { 1630, 3630 } },
        PhaseCase { "ThreeSeconds", 37, 100, 3000, { 2630 } },
        PhaseCase { "OtherPeriodsKeepTheirGrid", 37, 100, 1500, { 1600, 3100 } }),
    CaseName);

TEST_F(Timers, OneAndTwoSecondTimersWakeTogether)
{
    const HWND client = Start(37);
    RunUntil(100);
    WinStartTimer(hab, client, 1, 1000);
    RunUntil(900);
    WinStartTimer(hab, client, 2, 2000);
    const int before = desktop->wakeUps();
    RunUntil(5000);
    EXPECT_EQ(TimesOf(1), (std::vector<pm::Millis> { 630, 1630, 2630, 3630, 4630 }));
    EXPECT_EQ(TimesOf(2), (std::vector<pm::Millis> { 2630, 4630 }));
    // From 900 on: one wait for each of the four seconds, and the hand-overs
    // (the test's time, its end, the last stretch up to it).
    EXPECT_LE(desktop->wakeUps() - before, 4 + 3);
}

struct StepCase {
    const char* name;
    pm::Millis step; // the wall clock jumps by this at virtual time 1000
    std::vector<pm::Millis> expected;
};

class WallClockStep : public Timers, public ::testing::WithParamInterface<StepCase> { };

// The tick already set for the moment after the step still comes (once);
// from then on the ticks follow the new wall clock's seconds. No burst of
// ticks for a clock set back, no hour without one for a clock set forward.
TEST_P(WallClockStep, GivesOneTickAndThenTheNewSeconds)
{
    const auto& c = GetParam();
    const HWND client = Start(37);
    WinStartTimer(hab, client, 1, 1000);
    RunUntil(1000);
    desktop->stepWallClock(c.step);
    RunUntil(4000);
    EXPECT_EQ(TimesOf(1), c.expected);
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].wall.hundredths, 0) << "after the step the tick at " << seen[i].time;
    const auto second = [](const DATETIME& d) { return (d.hours * 60 + d.minutes) * 60 + d.seconds; };
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(second(seen[i].wall), second(seen[i - 1].wall)) << "two ticks in one second at " << seen[i].time;
}

INSTANTIATE_TEST_SUITE_P(Steps, WallClockStep,
    ::testing::Values(StepCase { "ForwardAnHour", 3'600'000, { 630, 1630, 2630, 3630 } },
        StepCase { "BackAnHour", -3'600'000, { 630, 1630, 2630, 3630 } },
        StepCase { "ForwardAnHourAndAThird", 3'600'300, { 630, 1630, 2330, 3330 } },
        StepCase { "BackAnHourAndAThird", -3'600'300, { 630, 1630, 1930, 2930, 3930 } }),
    CaseName);

} // namespace
