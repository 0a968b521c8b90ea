// The clock at midnight: a day or month name of another width must leave a
// clean, whole text behind, and a text of the same width must cost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "clock/timetext.h"
#include "support/calendar.h"
#include "support/case_name.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr int kScreenHeight = 768;

// One second before local midnight at the end of the given day.
DATETIME LastSecondOf(int year, int month, int day)
{
    const tm t = UtcParts(year, month, day, 23, 59, 59);
    return DATETIME { 23, 59, 59, 0, static_cast<UCHAR>(day), static_cast<UCHAR>(month), static_cast<USHORT>(year), 0,
        static_cast<UCHAR>(t.tm_wday) };
}

// Sets the desktop's clock so that it reads `reading` now.
void SetClockNow(HeadlessBackend& d, DATETIME reading)
{
    const tm t = UtcParts(Utc(reading.year, reading.month, reading.day, reading.hours, reading.minutes, reading.seconds)
        - static_cast<time_t>(d.now() / 1000));
    d.setWallClock(DATETIME { static_cast<UCHAR>(t.tm_hour), static_cast<UCHAR>(t.tm_min),
        static_cast<UCHAR>(t.tm_sec), 0, static_cast<UCHAR>(t.tm_mday), static_cast<UCHAR>(t.tm_mon + 1),
        static_cast<USHORT>(t.tm_year + 1900), 0, static_cast<UCHAR>(t.tm_wday) });
}

// What the clock shows: the frame's pixels and where it stands.
struct Look {
    pm::DeviceRect frame {};
    std::vector<std::uint32_t> pixels;
    LONG textWidth = 0;
    RECTL client {};
};

Look LookAt(const HeadlessApp& app, HeadlessBackend& d)
{
    Look look;
    const auto id = app.frameSurface();
    if (!id)
        return look;
    look.frame = d.surface(*id)->spec.rect;
    look.pixels = d.surface(*id)->pixels;
    look.textWidth = MeasureClockText().width;
    WinQueryWindowRect(AppContext.hwndClient, &look.client);
    return look;
}

// How many of the program's platform calls in records [from, to) have the name.
int CallsNamed(const HeadlessApp& app, std::size_t from, std::size_t to, const std::string& name)
{
    const Records records = app.traceRecords();
    to = std::min(to, records.size());
    return from < to ? Count(records.subspan(from, to - from), IsCall(name)) : 0;
}

struct ChangeCase {
    const char* name;
    const char* format;
    DATETIME lastSecond; // the tick after it shows the new day
    bool wider;          // the new text is wider than the old
    ULONG border;
};

class Midnight : public ::testing::TestWithParam<ChangeCase> { };

TEST_P(Midnight, TheTickLeavesWhatAFreshPaintOfTheNewTextWouldShow)
{
    const ChangeCase c = GetParam();
    HeadlessApp app;
    app.storeFormat(c.format);
    app.store("PUTINBORDER", &c.border, 4);
    const POINTL position { 300, 200 };
    app.store("POSITION", &position, 8);
    app.setWallClock(c.lastSecond);
    app.trace(true);
    Look before, afterTick, repainted;
    std::size_t tickFrom = 0, tickTo = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      before = LookAt(app, d);
                      tickFrom = app.traceRecords().size();
                      d.advance(1000);
                  },
                  [&](HeadlessBackend& d) {
                      tickTo = app.traceRecords().size();
                      afterTick = LookAt(app, d);
                      // A paint of the whole window draws the same text from
                      // a clean ground: the clock's time has not moved.
                      WinInvalidateRect(AppContext.hwndClient, nullptr, FALSE);
                      d.poke();
                  },
                  [&](HeadlessBackend& d) { repainted = LookAt(app, d); } }),
        0);
    ASSERT_EQ(c.wider, afterTick.textWidth > before.textWidth) << "widths " << before.textWidth << " -> "
                                                             << afterTick.textWidth;
    ASSERT_NE(afterTick.textWidth, before.textWidth);

    EXPECT_EQ(afterTick.frame, repainted.frame);
    EXPECT_TRUE(afterTick.pixels == repainted.pixels) << "the tick left pels that a paint would not show";

    // The frame keeps its lower-left corner whatever happens to its size.
    EXPECT_EQ(afterTick.frame.x, 300);
    EXPECT_EQ(kScreenHeight - afterTick.frame.y - afterTick.frame.height, 200);
    EXPECT_EQ(afterTick.frame.height, before.frame.height);
    const LONG b = c.border ? 1 : 0;
    if (c.wider) {
        // As wide as a fresh start with that text would make it.
        EXPECT_EQ(afterTick.frame.width, afterTick.textWidth + b);
        EXPECT_EQ(afterTick.client.xRight, afterTick.textWidth - b);
    } else {
        EXPECT_EQ(afterTick.frame, before.frame); // never shrinks on its own
        EXPECT_EQ(CallsNamed(app, tickFrom, tickTo, "GpiErase"), 1);
    }
    // Growing neither reads the profile nor moves the frame.
    EXPECT_EQ(CallsNamed(app, tickFrom, tickTo, "PrfQueryProfileData"), 0);
    EXPECT_EQ(CallsNamed(app, tickFrom, tickTo, "WinSetWindowPos"), c.wider ? 1 : 0);
    EXPECT_EQ(ClockSettings.framePos.x, 300);
    EXPECT_EQ(ClockSettings.framePos.y, 200);
}

// 1993: June 1 was a Tuesday.
INSTANTIATE_TEST_SUITE_P(DayAndMonthNames, Midnight,
    ::testing::Values(ChangeCase { "TuesdayToWednesday", "%A, %B %d, at %I:%M:%S%p", LastSecondOf(1993, 6, 1), true, 0 },
        ChangeCase { "WednesdayToThursday", "%A, %B %d, at %I:%M:%S%p", LastSecondOf(1993, 6, 2), false, 0 },
        ChangeCase { "TuesdayToWednesdayWithBorder", "%A, %B %d, at %I:%M:%S%p", LastSecondOf(1993, 6, 1), true, 1 },
        ChangeCase { "WednesdayToThursdayWithBorder", "%A, %B %d, at %I:%M:%S%p", LastSecondOf(1993, 6, 2), false,
            1 },
        ChangeCase { "MayToJune", "%B %d", LastSecondOf(1993, 5, 31), true, 0 },
        ChangeCase { "AugustToSeptember", "%B %d", LastSecondOf(1993, 8, 31), true, 0 },
        ChangeCase { "SeptemberToOctober", "%B %d", LastSecondOf(1993, 9, 30), false, 0 }), CaseName);

// A week of midnights in one run: the frame grows to the widest name so far
// and stays; every night's tick leaves a clean text.
TEST(Midnight, TheFrameGrowsToTheWidestNameAndStays)
{
    HeadlessApp app;
    app.storeFormat("%A");
    app.setWallClock(LastSecondOf(1993, 5, 30)); // a Sunday
    std::vector<Look> nights;
    Look sunday;
    std::vector<Step> steps { Wait(10), [&](HeadlessBackend& d) {
                                 sunday = LookAt(app, d);
                                 d.poke();
                             } };
    for (int day = 30; day < 37; ++day) {
        steps.push_back([&, day](HeadlessBackend& d) {
            SetClockNow(d, LastSecondOf(1993, day <= 31 ? 5 : 6, day <= 31 ? day : day - 31));
            d.advance(1000);
        });
        steps.push_back([&](HeadlessBackend& d) {
            nights.push_back(LookAt(app, d));
            WinInvalidateRect(AppContext.hwndClient, nullptr, FALSE);
            d.poke();
        });
        steps.push_back([&](HeadlessBackend& d) {
            EXPECT_TRUE(LookAt(app, d).pixels == nights.back().pixels) << "night " << nights.size();
            d.poke();
        });
    }
    ASSERT_EQ(app.run(steps), 0);
    ASSERT_EQ(nights.size(), 7u);
    ASSERT_EQ(sunday.frame.width, sunday.textWidth);
    LONG widest = sunday.textWidth;
    for (const Look& night : nights) {
        widest = std::max(widest, night.textWidth);
        EXPECT_EQ(night.frame.width, widest);
        EXPECT_EQ(night.frame.x, 0);
        EXPECT_EQ(night.frame.y + night.frame.height, kScreenHeight);
    }
}

// The usual tick: the text keeps its width, and the clock measures it once,
// neither erases nor refits.
TEST(Midnight, ATextOfTheSameWidthIsOnlyMeasuredAndDrawn)
{
    HeadlessApp app;
    app.trace(true);
    std::size_t from = 0, to = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      from = app.traceRecords().size();
                      d.advance(5000);
                  },
                  [&](HeadlessBackend& d) {
                      to = app.traceRecords().size();
                      d.poke();
                  } }),
        0);
    EXPECT_EQ(CallsNamed(app, from, to, "WinDrawText"), 5);
    EXPECT_EQ(CallsNamed(app, from, to, "GpiQueryTextBox"), 5);
    EXPECT_EQ(CallsNamed(app, from, to, "GpiErase"), 0);
    EXPECT_EQ(CallsNamed(app, from, to, "WinSetWindowPos"), 0);
}

} // namespace
} // namespace zorvik_test
