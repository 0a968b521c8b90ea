// Double clicks on the headless desktop, without the clock program: which
// second press the window manager makes a WM_BUTTONnDBLCLK of (time, box,
// button, window), that a third press is a press again, that mouse messages
// carry the keys held, and that a window that knows only presses still sees
// every press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using zorvik_test::PrintTo;

struct Seen {
    HWND hwnd;
    ULONG msg;
    USHORT keys; // SHORT2FROMMP(mp2)

    bool operator==(const Seen&) const = default;
};

std::vector<Seen>* seen = nullptr;
bool takesDoubleClicks = false;

MRESULT MouseProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (seen && msg >= WM_BUTTON1DOWN && msg <= WM_MOUSELAST)
        seen->push_back({ hwnd, msg, SHORT2FROMMP(mp2) });
    if (takesDoubleClicks && (msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON3DBLCLK))
        return reinterpret_cast<MRESULT>(TRUE);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr LONG kScreenHeight = 768;

class DoubleClick : public zorvik_test::PlatformFixture<> {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        WinRegisterClass(hab, "Mouse", MouseProc, 0, 0);
        // Two windows side by side: left covers x 100..199, right 200..299.
        left = Window(100);
        right = Window(200);
        RunUntil(10);
        seen = &messages;
        takesDoubleClicks = false;
    }
    void TearDown() override
    {
        seen = nullptr;
        PlatformFixture::TearDown();
    }
    HWND Window(LONG x)
    {
        ULONG flags = 0;
        HWND client = NULLHANDLE;
        const HWND frame
            = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Mouse", nullptr, 0, NULLHANDLE, 0, &client);
        WinSetWindowPos(frame, NULLHANDLE, x, 300, 100, 100, SWP_MOVE | SWP_SIZE);
        return client;
    }
    // A click at a point of the desktop (PM's bottom-up coordinates).
    void ClickAt(int button, POINTL p, USHORT keys = 0)
    {
        desktop->click(button, { static_cast<int>(p.x), static_cast<int>(kScreenHeight - 1 - p.y) }, keys);
        Pump();
    }
    void Later(pm::Millis ms) { RunUntil(desktop->now() + ms); }
    std::vector<ULONG> Messages() const
    {
        std::vector<ULONG> out;
        for (const Seen& s : messages)
            out.push_back(s.msg);
        return out;
    }

    HWND left = NULLHANDLE, right = NULLHANDLE;
    std::vector<Seen> messages;
};

TEST_F(DoubleClick, TheSystemValuesSayWhatMakesOne)
{
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME), 0);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CXDBLCLK), 1);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CYDBLCLK), 1);
}

// The first click is at (150, 350); the second comes a while after it and
// a little away from it, with a button.
enum class When { AtOnce, AtTheDoubleClickTime, OneMsLater };
enum class Where { SameSpot, BoxCorner, LeftOfTheBox, AboveTheBox };

struct SecondPress {
    const char* name;
    When when;
    Where where;
    int button;
    std::vector<ULONG> expected;
};

class SecondPresses : public DoubleClick, public ::testing::WithParamInterface<SecondPress> { };

constexpr ULONG B1D = WM_BUTTON1DOWN, B1U = WM_BUTTON1UP, B1DBL = WM_BUTTON1DBLCLK;

TEST_P(SecondPresses, MakeADoubleClickOnlySoonNearAndWithTheSameButton)
{
    const SecondPress& c = GetParam();
    takesDoubleClicks = true; // none turns into a press here
    const LONG time = WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME);
    // The box is centred on the first press.
    const LONG hx = WinQuerySysValue(HWND_DESKTOP, SV_CXDBLCLK) / 2;
    const LONG hy = WinQuerySysValue(HWND_DESKTOP, SV_CYDBLCLK) / 2;
    const POINTL first { 150, 350 };
    ClickAt(1, first);
    Later(c.when == When::AtOnce ? 0 : c.when == When::AtTheDoubleClickTime ? time : time + 1);
    POINTL second = first;
    switch (c.where) {
    case Where::SameSpot:
        break;
    case Where::BoxCorner:
        second = { first.x + hx, first.y - hy };
        break;
    case Where::LeftOfTheBox:
        second.x = first.x - hx - 1;
        break;
    case Where::AboveTheBox:
        second.y = first.y + hy + 1;
        break;
    }
    ClickAt(c.button, second);
    EXPECT_EQ(Messages(), c.expected);
    for (const Seen& s : messages)
        EXPECT_EQ(s.hwnd, left);
}

INSTANTIATE_TEST_SUITE_P(Presses, SecondPresses,
    ::testing::Values(SecondPress { "AtOnceOnTheSameSpot", When::AtOnce, Where::SameSpot, 1, { B1D, B1U, B1DBL, B1U } },
        SecondPress { "AtTheDoubleClickTime", When::AtTheDoubleClickTime, Where::SameSpot, 1, { B1D, B1U, B1DBL, B1U } },
        SecondPress { "OneMillisecondTooLate", When::OneMsLater, Where::SameSpot, 1, { B1D, B1U, B1D, B1U } },
        SecondPress { "AtTheBoxCorner", When::AtOnce, Where::BoxCorner, 1, { B1D, B1U, B1DBL, B1U } },
        SecondPress { "LeftOfTheBox", When::AtOnce, Where::LeftOfTheBox, 1, { B1D, B1U, B1D, B1U } },
        SecondPress { "AboveTheBox", When::AtOnce, Where::AboveTheBox, 1, { B1D, B1U, B1D, B1U } },
        SecondPress { "AnotherButton", When::AtOnce, Where::SameSpot, 3, { B1D, B1U, WM_BUTTON3DOWN, WM_BUTTON3UP } }),
    zorvik_test::CaseName);

TEST_F(DoubleClick, AThirdPressIsAPressAgainAndAFourthADoubleClick)
{
    takesDoubleClicks = true;
    for (int i = 0; i < 4; ++i)
        ClickAt(1, { 150, 350 });
    EXPECT_EQ(Messages(), (std::vector<ULONG> { B1D, B1U, B1DBL, B1U, B1D, B1U, B1DBL, B1U }));
}

TEST_F(DoubleClick, APressOnAnotherWindowIsNoDoubleClick)
{
    takesDoubleClicks = true;
    ClickAt(1, { 199, 350 }); // the left window's last column
    ClickAt(1, { 200, 350 }); // the right window's first
    EXPECT_EQ(messages,
        (std::vector<Seen> { { left, B1D, 0 }, { left, B1U, 0 }, { right, B1D, 0 }, { right, B1U, 0 } }));
}

TEST_F(DoubleClick, MouseMessagesCarryTheKeysHeld)
{
    takesDoubleClicks = true;
    ClickAt(1, { 150, 350 }, KC_SHIFT);
    ClickAt(1, { 150, 350 }, KC_CTRL | KC_SHIFT);
    EXPECT_EQ(messages,
        (std::vector<Seen> { { left, B1D, KC_SHIFT }, { left, B1U, KC_SHIFT }, { left, B1DBL, KC_CTRL | KC_SHIFT },
            { left, B1U, KC_CTRL | KC_SHIFT } }));
}

// A window that leaves the double click to the default procedure gets the
// press it stands for: two quick clicks on a button are two presses.
TEST_F(DoubleClick, AnUnhandledDoubleClickComesAsAPress)
{
    takesDoubleClicks = false;
    ClickAt(1, { 150, 350 });
    ClickAt(1, { 150, 350 }, KC_SHIFT);
    EXPECT_EQ(messages,
        (std::vector<Seen> { { left, B1D, 0 }, { left, B1U, 0 }, { left, B1DBL, KC_SHIFT }, { left, B1D, KC_SHIFT },
            { left, B1U, KC_SHIFT } }));
}

} // namespace
