// The clock window on the headless desktop: the tick, the refit and what the
// user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "clock/timetext.h"
#include "support/case_name.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr int kScreenHeight = 768;

// The texts that the program drew, with the virtual time of each drawing.
std::vector<std::pair<pm::Millis, std::string>> Drawings(const HeadlessApp& app)
{
    std::vector<std::pair<pm::Millis, std::string>> out;
    const auto& records = app.traceRecords();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].kind == pm::TraceRecord::Kind::Call && records[i].name.rfind("WinDrawText", 0) == 0)
            out.emplace_back(app.traceTimes()[i], records[i].name.size() > 12 ? records[i].name.substr(12) : "");
    return out;
}

TEST(Tick, OneTimerMessagePerSecondEachShowingThatMoment)
{
    HeadlessApp app;
    app.storeFormat("%H:%M:%S");
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(3000), Wait(500) }), 0);

    const std::vector<std::pair<pm::Millis, std::string>> expected {
        { 0, "14:30:05" }, // the first paint
        { 1000, "14:30:06" },
        { 2000, "14:30:07" },
        { 3000, "14:30:08" },
    };
    EXPECT_EQ(Drawings(app), expected);
    EXPECT_EQ(Count(app.traceRecords(), IsMessage(WM_TIMER, AppContext.hwndClient)), 3);
    // The paint erases; the ticks draw over the old text.
    EXPECT_EQ(Count(app.traceRecords(), IsCall("GpiErase")), 1);
}

// Started part-way into a second, the clock ticks as each second of the wall
// clock begins and shows that second; a wall clock set back by an hour and a
// fraction gives the tick already due and then the new clock's seconds.
TEST(Tick, EachTickComesAsTheWallClocksSecondBeginsAndShowsIt)
{
    HeadlessApp app;
    app.storeFormat("%H:%M:%S");
    app.setWallClock(DATETIME { 14, 30, 5, 37, 4, 4, 1993, 0, 0 });
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(1000), [](HeadlessBackend& d) { d.stepWallClock(-3'600'300); }, Wait(2000) }), 0);

    const std::vector<std::pair<pm::Millis, std::string>> expected {
        { 0, "14:30:05" }, // the first paint, 0.37 s into the second
        { 630, "14:30:06" },
        { 1630, "13:30:06" }, // set back to 13:30:06.7
        { 1930, "13:30:07" },
        { 2930, "13:30:08" },
    };
    EXPECT_EQ(Drawings(app), expected);
}

TEST(Tick, SleepsUntilTheNextTickWithoutPolling)
{
    HeadlessApp app;
    int wakeUpsBefore = 0, wakeUpsAfter = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      wakeUpsBefore = d.wakeUps();
                      d.advance(60'000);
                  },
                  [&](HeadlessBackend& d) { wakeUpsAfter = d.wakeUps(); } }),
        0);
    // One wait per tick of the minute, plus the two that hand over to the test.
    EXPECT_LE(wakeUpsAfter - wakeUpsBefore, 62);
    EXPECT_GE(wakeUpsAfter - wakeUpsBefore, 60);
}

struct FitCase {
    const char* name;
    ULONG border;
    bool stored;
    POINTL position;
};

class Refit : public ::testing::TestWithParam<FitCase> { };

TEST_P(Refit, FrameIsTheTextBoxPlusMarginAtTheStoredPlaceOrTheFallback)
{
    const FitCase c = GetParam();
    HeadlessApp app;
    app.store("PUTINBORDER", &c.border, 4);
    if (c.stored)
        app.store("POSITION", &c.position, 8);
    ClockTextSize text;
    pm::DeviceRect frame {};
    RECTL client {};
    POINTL clientOrigin {};
    LONG border = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend&) {
                      text = MeasureClockText();
                      frame = app.frameRect();
                      WinQueryWindowRect(AppContext.hwndClient, &client);
                      WinMapWindowPoints(AppContext.hwndClient, HWND_DESKTOP, &clientOrigin, 1);
                      border = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
                  } }),
        0);
    ASSERT_GT(text.width, 0);
    ASSERT_GT(text.height, 0);
    const LONG b = c.border ? border : 0;
    if (c.border) {
        EXPECT_EQ(border, 1);
    }
    // Width and height straight from the converted rectangle's right and top.
    EXPECT_EQ(frame.width, text.width + b);
    EXPECT_EQ(frame.height, text.height + 3 + b);
    const LONG x = c.stored ? c.position.x : -b;
    const LONG y = c.stored ? c.position.y : -b;
    EXPECT_EQ(frame.x, x);
    EXPECT_EQ(kScreenHeight - frame.y - frame.height, y);
    // The client sits inside the border.
    EXPECT_EQ(clientOrigin.x, x + b);
    EXPECT_EQ(clientOrigin.y, y + b);
    EXPECT_EQ(client.xRight, frame.width - 2 * b);
    EXPECT_EQ(client.yTop, frame.height - 2 * b);
    // A fallback placement does not become the stored position.
    if (!c.stored) {
        EXPECT_EQ(ClockSettings.framePos.x, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, Refit,
    ::testing::Values(FitCase { "NoBorderFallback", 0, false, {} },
        FitCase { "BorderFallback", 1, false, {} },
        FitCase { "NoBorderStored", 0, true, { 200, 300 } },
        FitCase { "BorderStored", 1, true, { 200, 300 } },
        FitCase { "PartlyOffTheScreen", 0, true, { -40, 760 } },
        FitCase { "BorderPartlyOffTheScreen", 1, true, { 1000, -7 } }), CaseName);

TEST(Refit, PendingRefitRunsAtTheNextDrawingOnly)
{
    HeadlessApp app;
    app.storeFormat("%A %H:%M:%S");
    const POINTL position { 50, 60 };
    app.store("POSITION", &position, 8);
    pm::DeviceRect wide {}, sameAfterTick {}, shrunk {}, grown {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      wide = app.frameRect();
                      std::strcpy(ClockSettings.formatText, "%H:%M");
                      d.advance(1000);
                  },
                  [&](HeadlessBackend& d) {
                      sameAfterTick = app.frameRect(); // the frame never shrinks on its own
                      resizePending = TRUE;
                      d.advance(1000);
                  },
                  [&](HeadlessBackend& d) {
                      shrunk = app.frameRect();
                      EXPECT_FALSE(resizePending);
                      std::strcpy(ClockSettings.formatText, "%A %H:%M:%S");
                      resizePending = TRUE;
                      d.advance(1000);
                  },
                  [&](HeadlessBackend&) {
                      grown = app.frameRect();
                      EXPECT_FALSE(resizePending);
                  } }),
        0);
    EXPECT_EQ(sameAfterTick, wide);
    EXPECT_LT(shrunk.width, wide.width);
    EXPECT_EQ(grown, wide);
    // Both refits keep the stored lower-left corner.
    for (const auto& r : { shrunk, grown }) {
        EXPECT_EQ(r.x, 50);
        EXPECT_EQ(r.y + r.height, kScreenHeight - 60);
    }
}

TEST(Screen, DefaultTextBlackOnWhiteAtTheLowerLeftCorner)
{
    HeadlessApp app;
    pm::DeviceRect frame {};
    int dark = 0, white = 0, other = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      frame = app.frameRect();
                      const auto screen = d.composite();
                      for (int y = frame.y; y < frame.y + frame.height; ++y)
                          for (int x = frame.x; x < frame.x + frame.width; ++x) {
                              const auto p = screen[static_cast<std::size_t>(y) * 1024 + x] & 0xFFFFFF;
                              const int r = p >> 16, g = (p >> 8) & 255, bl = p & 255;
                              if (p == 0xFFFFFF)
                                  ++white;
                              else if (r == g && g == bl && r < 64)
                                  ++dark;
                              else if (!(r == g && g == bl))
                                  ++other;
                          }
                  } }),
        0);
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y + frame.height, kScreenHeight);
    EXPECT_GT(frame.width, 100); // "Sunday, April 04, at 02:30:05pm" in a 10-point face
    EXPECT_GT(dark, 50);
    EXPECT_GT(white, dark);
    EXPECT_EQ(other, 0); // grey antialiasing only, no colour fringes
}

TEST(Screen, ColoursShowInTheCharacterCellsAtTheNextTick)
{
    HeadlessApp app;
    auto countColour = [&](HeadlessBackend& d, std::uint32_t rgb) {
        const auto f = app.frameRect();
        const auto screen = d.composite();
        int n = 0;
        for (int y = f.y; y < f.y + f.height; ++y)
            for (int x = f.x; x < f.x + f.width; ++x)
                n += (screen[static_cast<std::size_t>(y) * 1024 + x] & 0xFFFFFF) == rgb;
        return n;
    };
    int yellowBefore = -1, yellowAfter = -1, whiteAfter = -1, area = 0;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      yellowBefore = countColour(d, 0xFFFF00);
                      ClockSettings.backgroundColor = CLR_YELLOW;
                      d.advance(1000);
                  },
                  [&](HeadlessBackend& d) {
                      yellowAfter = countColour(d, 0xFFFF00);
                      whiteAfter = countColour(d, 0xFFFFFF);
                      area = app.frameRect().width * app.frameRect().height;
                  } }),
        0);
    EXPECT_EQ(yellowBefore, 0);
    EXPECT_GT(yellowAfter, area / 2);
    // Only the character cells are filled: the 3-pel margin stays the
    // window's background.
    EXPECT_GT(whiteAfter, 0);
}

// What the clock shows when the formatter gives it nothing whole.
TEST(TimeText, OverlongTextShowsTheWholeCharactersThatWereWritten)
{
    HeadlessApp app;
    // Each "%B" gives "April"; 40 of them with a UTF-8 "é" between cannot fit.
    std::string format;
    for (int i = 0; i < 40; ++i)
        format += "%B\xC3\xA9";
    app.storeFormat(format);
    app.trace(true);
    ClockTextSize text;
    pm::DeviceRect frame {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend&) {
                      text = MeasureClockText();
                      frame = app.frameRect();
                  } }),
        0);
    const auto drawings = Drawings(app);
    ASSERT_FALSE(drawings.empty());
    const std::string shown = drawings.front().second;
    EXPECT_GT(shown.size(), 100u);
    EXPECT_LE(shown.size(), 149u);
    std::string full;
    for (int i = 0; i < 40; ++i)
        full += "April\xC3\xA9";
    EXPECT_EQ(full.compare(0, shown.size(), shown), 0) << shown;
    // ends on a whole character
    const auto last = static_cast<unsigned char>(shown.back());
    EXPECT_TRUE(last < 0x80 || (last == 0xA9 && static_cast<unsigned char>(shown[shown.size() - 2]) == 0xC3));
    // Measured and drawn text agree: the frame is as wide as that text.
    EXPECT_EQ(frame.width, text.width);
}

TEST(TimeText, EmptyFormatGivesAnEmptyWindowThatStillWorks)
{
    HeadlessApp app;
    app.storeFormat("");
    pm::DeviceRect frame {};
    ASSERT_EQ(app.run({ Wait(2000), [&](HeadlessBackend&) { frame = app.frameRect(); } }), 0);
    EXPECT_EQ(frame.width, 1); // clamped for the desktop, never zero
    EXPECT_GT(frame.height, 3);
}

TEST(TimeText, DatesPastTwoThousandThirtySevenShowTheClockReading)
{
    HeadlessApp app;
    app.storeFormat("%Y-%m-%d %H:%M:%S");
    app.setWallClock(DATETIME { 9, 15, 0, 0, 19, 1, 2038, 0, 2 });
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(1000) }), 0);
    const auto drawings = Drawings(app);
    ASSERT_EQ(drawings.size(), 2u);
    EXPECT_EQ(drawings[0].second, "2038-01-19 09:15:00");
    EXPECT_EQ(drawings[1].second, "2038-01-19 09:15:01");
}

// Bad values in the profile: the clock starts with what it can use.
TEST(BadProfile, WrongLengthsAndAnUnterminatedFormatAreHarmless)
{
    HeadlessApp app;
    const short shortColour = CLR_RED;
    app.store("FOREGROUND", &shortColour, 2); // too short: ignored
    const long long longColour = CLR_BLUE;
    app.store("BACKGROUND", &longColour, 8); // too long: its first four bytes
    std::string unterminated(200, 'x');
    app.store("SELECTINFO", unterminated.data(), static_cast<unsigned long>(unterminated.size()));
    ASSERT_EQ(app.run({ Wait(10) }), 0);
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_BLACK);
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_BLUE);
    EXPECT_EQ(std::strlen(ClockSettings.formatText), 150u);
    EXPECT_EQ(std::string(ClockSettings.formatText), std::string(150, 'x'));
}

TEST(BadProfile, CorruptFileStartsTheClockAndKeepsWhatItCouldNotRead)
{
    HeadlessApp app;
    {
        FILE* f = std::fopen(app.profilePath().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("\x01\x02garbage that is not a profile\n[Zorvik]\nFOREGROUND=0200000\nBACKGROUND=06000000\n"
                   "POSITION=zz\n=\n[unclosed\n",
            f);
        std::fclose(f);
    }
    ASSERT_EQ(app.run({ Wait(1000) }), 0);
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_BLACK); // odd hex digits: unreadable
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_YELLOW);
    const std::string text = app.profileText();
    EXPECT_NE(text.find("garbage that is not a profile"), std::string::npos);
    EXPECT_NE(text.find("[unclosed"), std::string::npos);
    // the five keys are there now, readable
    EXPECT_TRUE(app.stored("POSITION"));
    EXPECT_TRUE(app.stored("SELECTINFO"));
    EXPECT_EQ(app.stored("FOREGROUND")->size(), 4u);
}

} // namespace
} // namespace zorvik_test
