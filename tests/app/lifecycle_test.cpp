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

namespace zorvik_test {
namespace {

std::string MessageName(ULONG msg)
{
    switch (msg) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE";
    case WM_PAINT: return "WM_PAINT";
    case WM_TIMER: return "WM_TIMER";
    case WM_CLOSE: return "WM_CLOSE";
    default: return "msg " + std::to_string(msg);
    }
}

// The trace as lines such as "call WinInitialize" or "sent client WM_CREATE".
std::vector<std::string> Lines(const HeadlessApp& app)
{
    std::vector<std::string> lines;
    for (const auto& r : app.traceRecords()) {
        if (r.kind == pm::TraceRecord::Kind::Call) {
            lines.push_back("call " + r.name);
            continue;
        }
        const std::string who = r.hwnd == AppContext.hwndFrame ? "frame"
            : r.hwnd == AppContext.hwndClient                  ? "client"
                                                               : "window " + std::to_string(r.hwnd);
        lines.push_back(std::string(r.kind == pm::TraceRecord::Kind::Sent ? "sent " : "posted ") + who + " "
            + MessageName(r.msg));
    }
    return lines;
}

std::vector<std::string> Slice(const std::vector<std::string>& lines, const std::string& from, const std::string& to)
{
    auto first = std::find(lines.begin(), lines.end(), from);
    auto last = std::find(first, lines.end(), to);
    return last == lines.end() ? std::vector<std::string>(first, lines.end())
                               : std::vector<std::string>(first, last + 1);
}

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

    const std::vector<std::string> startUp {
        "call WinInitialize",
        "call WinCreateMsgQueue",
        "call PrfQueryProfileData FOREGROUND",
        "call PrfQueryProfileData BACKGROUND",
        "call PrfQueryProfileData PUTINBORDER",
        "call PrfQueryProfileData SELECTINFO",
        "call WinRegisterClass",
        "call WinCreateStdWindow",
        "sent frame WM_CREATE",
        "sent client WM_CREATE",
        // the refit, inside WinCreateStdWindow
        "call WinGetPS",
        "call GpiQueryTextBox",
        "call WinReleasePS",
        "call WinQueryWindow",
        "call WinCalcFrameRect",
        "call PrfQueryProfileData POSITION",
        "call WinQueryDesktopWorkArea", // no stored position: stand clear of panels
        "call WinSetWindowPos",
        "sent frame WM_SIZE",
        "sent client WM_SIZE",
        // the rest of WM_CREATE
        "call WinQueryWindow",
        "call WinStartTimer",
        // back in RunApp
        "call WinLoadString",
        "call WinSetWindowText",
        "call WinAddSwitchEntry",
        // the first drawing comes with the first paint of the visible window
        "posted frame WM_PAINT", // the platform's own frame paints silently
        "posted client WM_PAINT",
        "call WinBeginPaint",
        "call GpiErase",
        "call WinQueryWindowRect",
        "call GpiQueryTextBox",
        "call GpiSetBackMix",
        "call WinDrawText Sunday, April 04, at 02:30:05pm",
        "call WinEndPaint",
    };
    const auto lines = Lines(app);
    ASSERT_GE(lines.size(), startUp.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(startUp.size())), startUp);
}

TEST(ShutDown, CloseFromTheWindowListSavesAllFiveKeysAndEndsWithZero)
{
    HeadlessApp app;
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(1500) }), 0);

    const std::vector<std::string> ending {
        "posted client WM_CLOSE",
        "call PrfWriteProfileData POSITION",
        "call PrfWriteProfileData FOREGROUND",
        "call PrfWriteProfileData BACKGROUND",
        "call PrfWriteProfileData PUTINBORDER",
        "call PrfWriteProfileData SELECTINFO",
        "call WinDestroyWindow",
        "sent frame WM_DESTROY",
        "sent client WM_DESTROY",
        "call WinStopTimer",
        "call WinDestroyMsgQueue",
        "call WinTerminate",
        "call DosExit",
    };
    EXPECT_EQ(Slice(Lines(app), "posted client WM_CLOSE", "call DosExit"), ending);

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
