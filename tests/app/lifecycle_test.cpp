// Start-up, shutdown and restart of the whole program on the headless desktop.
#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

std::string Hex(const std::vector<std::byte>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        out += digits[std::to_integer<int>(b) >> 4];
        out += digits[std::to_integer<int>(b) & 15];
    }
    return out;
}

TEST(StartUp, CallsAndMessagesInOrder)
{
    HeadlessApp app;
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(10) }), 0);

    static const TraceLine startUp[] = {
        { CALL, "WinInitialize" },
        { CALL, "WinCreateMsgQueue" },
        { CALL, "PrfQueryProfileData FOREGROUND" },
        { CALL, "PrfQueryProfileData BACKGROUND" },
        { CALL, "PrfQueryProfileData PUTINBORDER" },
        { CALL, "PrfQueryProfileData SELECTINFO" },
        { CALL, "WinRegisterClass" },
        { CALL, "WinCreateStdWindow" },
        { SENT, "frame", WM_CREATE },
        { SENT, "client", WM_CREATE },
        // the refit, inside WinCreateStdWindow
        { CALL, "WinGetPS" },
        { CALL, "GpiQueryTextBox" },
        { CALL, "WinReleasePS" },
        { CALL, "WinQueryWindow" },
        { CALL, "WinCalcFrameRect" },
        { CALL, "PrfQueryProfileData POSITION" },
        { CALL, "WinQueryMonitorWorkArea" }, // no stored position: the primary monitor, clear of panels
        { CALL, "WinSetWindowPos" },
        { SENT, "frame", WM_SIZE },
        { SENT, "client", WM_SIZE },
        // the rest of WM_CREATE
        { CALL, "WinQueryWindow" },
        { CALL, "WinStartTimer" },
        // back in RunApp
        { CALL, "WinLoadString" },
        { CALL, "WinSetWindowText" },
        { CALL, "WinAddSwitchEntry" },
        // the first drawing comes with the first paint of the visible window
        { POSTED, "frame", WM_PAINT }, // the platform's own frame paints silently
        { POSTED, "client", WM_PAINT },
        { CALL, "WinBeginPaint" },
        { CALL, "GpiErase" },
        { CALL, "WinQueryWindowRect" },
        { CALL, "GpiQueryTextBox" },
        { CALL, "GpiSetBackMix" },
        { CALL, "WinDrawText Sunday, April 04, at 02:30:05pm" },
        { CALL, "WinEndPaint" },
    };
    EXPECT_TRUE(MatchesSequence(app.traceRecords(), startUp, Tail::Any));
}

TEST(ShutDown, CloseFromTheWindowListSavesAllFiveKeysAndEndsWithZero)
{
    HeadlessApp app;
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(1500) }), 0);

    static const TraceLine ending[] = {
        { POSTED, "client", WM_CLOSE },
        { CALL, "PrfWriteProfileData POSITION" },
        { CALL, "PrfWriteProfileData FOREGROUND" },
        { CALL, "PrfWriteProfileData BACKGROUND" },
        { CALL, "PrfWriteProfileData PUTINBORDER" },
        { CALL, "PrfWriteProfileData SELECTINFO" },
        { CALL, "WinDestroyWindow" },
        { SENT, "frame", WM_DESTROY },
        { SENT, "client", WM_DESTROY },
        { CALL, "WinStopTimer" },
        { CALL, "WinDestroyMsgQueue" },
        { CALL, "WinTerminate" },
        { CALL, "DosExit" },
    };
    const auto close = IsPosted(WM_CLOSE, AppContext.hwndClient);
    EXPECT_TRUE(MatchesSequence(From(app.traceRecords(), close), ending, Tail::Any));

    // Nothing had changed: the defaults are what is stored, byte for byte.
    EXPECT_EQ(Hex(*app.stored("POSITION")), "0000000000000000");
    EXPECT_EQ(Hex(*app.stored("FOREGROUND")), "FFFFFFFF");
    EXPECT_EQ(Hex(*app.stored("BACKGROUND")), "FEFFFFFF");
    EXPECT_EQ(Hex(*app.stored("PUTINBORDER")), "00000000");
    const auto format = *app.stored("SELECTINFO");
    ASSERT_EQ(format.size(), 151u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(format.data())), "%A, %B %d, at %I:%M:%S%p");
    EXPECT_TRUE(std::all_of(format.begin() + 24, format.end(), [](std::byte b) { return b == std::byte { 0 }; }));
    // The task list no longer lists the ended clock.
    EXPECT_TRUE(pm::SwitchListTitles().empty());
}

TEST(ShutDown, TheNextStartShowsWhatWasSaved)
{
    HeadlessApp app;
    const POINTL position { 120, 340 };
    const LONG red = CLR_RED, yellow = CLR_YELLOW;
    const ULONG border = 1;
    char format[151] = "%H:%M:%S";
    app.store("POSITION", &position, 8);
    app.store("FOREGROUND", &red, 4);
    app.store("BACKGROUND", &yellow, 4);
    app.store("PUTINBORDER", &border, 4);
    app.store("SELECTINFO", format, sizeof format);
    const std::string before = app.profileText();

    pm::DeviceRect first {};
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { first = app.frameRect(); } }), 0);
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_RED);
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_YELLOW);
    EXPECT_EQ(ClockSettings.putInBorder, 1u);
    EXPECT_STREQ(ClockSettings.formatText, "%H:%M:%S");
    EXPECT_EQ(first.x, 120);
    EXPECT_EQ(first.y, 768 - 340 - first.height);
    EXPECT_EQ(app.profileText(), before); // saved again, unchanged

    ResetProgramVariables();
    pm::DeviceRect second {};
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { second = app.frameRect(); } }), 0);
    EXPECT_EQ(second, first);
}

TEST(ShutDown, EmptyProfileGivesTheDefaultsWithoutBorder)
{
    HeadlessApp app;
    RECTL frame {}, client {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend&) {
                      WinQueryWindowRect(AppContext.hwndFrame, &frame);
                      WinQueryWindowRect(AppContext.hwndClient, &client);
                  } }),
        0);
    // No frame controls: the client fills the frame.
    EXPECT_EQ(client.xRight, frame.xRight);
    EXPECT_EQ(client.yTop, frame.yTop);
    EXPECT_EQ(ClockSettings.putInBorder, 0u);
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_BLACK);
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_WHITE);
    EXPECT_STREQ(ClockSettings.formatText, "%A, %B %d, at %I:%M:%S%p");
}

std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0; // taken from the harness's record instead
#endif
}

TEST(Restart, TenThousandRestartsKeepStackAndHeapFlat)
{
    constexpr int restarts = 10000;
    HeadlessApp app;
    std::vector<Step> steps;
    std::vector<std::size_t> sanitizerHeap;
    steps.reserve(restarts + 1);
    sanitizerHeap.reserve(restarts);
    for (int i = 0; i < restarts; ++i)
        steps.push_back([&](HeadlessBackend&) {
            sanitizerHeap.push_back(HeapInUse());
            // From inside the message loop, as the border switch asks for it.
            EndOrRestart(TRUE, AppContext.hmq, AppContext.hwndFrame);
        });
    steps.push_back(Wait(10));
    ASSERT_EQ(app.run(std::move(steps)), 0);

    const auto& starts = app.starts();
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(restarts + 1));
    // Every start enters the main function at the same stack depth.
    for (const auto& s : starts)
        ASSERT_EQ(s.frame, starts.front().frame);
    // After the first few starts have filled the caches, the heap stays put.
    const std::size_t early = starts[100].heapInUse;
    const std::size_t late = starts.back().heapInUse;
    EXPECT_LT(late, early + 64 * 1024) << "heap grew from " << early << " to " << late << " bytes";
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(sanitizerHeap.back(), sanitizerHeap[100] + 64 * 1024);
#endif
    // One clock window and one task-list entry at the end, not ten thousand.
    EXPECT_EQ(pm::SwitchListTitles().size(), 0u); // the last instance has ended too
}

TEST(Restart, RestartedClockComesBackAtTheStoredPlaceWithItsSettings)
{
    HeadlessApp app;
    const POINTL position { 300, 200 };
    app.store("POSITION", &position, 8);
    std::vector<std::string> titles;
    pm::DeviceRect before {}, after {};
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend&) {
                      before = app.frameRect();
                      ClockSettings.backgroundColor = CLR_CYAN; // picked, never saved by hand
                      ClockSettings.putInBorder = 1;
                      EndOrRestart(TRUE, AppContext.hmq, AppContext.hwndFrame);
                  },
                  Wait(10),
                  [&](HeadlessBackend&) {
                      after = app.frameRect();
                      titles = pm::SwitchListTitles();
                  },
              }),
        0);
    EXPECT_EQ(app.starts().size(), 2u);
    EXPECT_EQ(titles, std::vector<std::string> { "Zorvik" });
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_CYAN);
    EXPECT_EQ(Hex(*app.stored("PUTINBORDER")), "01000000");
    // Lower-left corner on the stored point in both forms; the bordered one
    // is one border larger.
    EXPECT_EQ(after.x, 300);
    EXPECT_EQ(after.y + after.height, 768 - 200);
    EXPECT_EQ(after.width, before.width + 1);
    EXPECT_EQ(after.height, before.height + 1);
}

} // namespace
} // namespace zorvik_test
