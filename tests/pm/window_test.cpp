// The window manager core on the headless desktop, without the clock program:
// timers, frames and coordinates, destruction and the end of the loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"

namespace {

using pm::headless::HeadlessBackend;

struct Delivered {
    HWND hwnd;
    ULONG msg;
    ULONG id;
    pm::Millis time;
};

std::vector<Delivered>* journal = nullptr;
HeadlessBackend* desktop = nullptr;

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (journal && msg != WM_PAINT)
        journal->push_back({ hwnd, msg, SHORT1FROMMP(mp1), desktop->now() });
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Core : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<HeadlessBackend>(pm::DeviceSize { 1024, 768 });
        desktop = owned.get();
        pm::UseBackend(std::move(owned));
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "Recorder", RecordingProc, 0, 0);
        journal = &delivered;
    }
    void TearDown() override
    {
        journal = nullptr;
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    HWND Frame(ULONG flags, HWND* client)
    {
        return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recorder", nullptr, 0, NULLHANDLE, 0, client);
    }

    // Runs the loop until the desktop's time reaches `until`, then stops.
    void RunUntil(pm::Millis until)
    {
        desktop->setIdleHook([until](HeadlessBackend& d) {
            if (d.now() < until)
                d.advance(until - d.now());
            else {
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
                d.poke();
            }
        });
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }

    std::vector<pm::Millis> TicksOf(HWND hwnd, ULONG id) const
    {
        std::vector<pm::Millis> out;
        for (const auto& d : delivered)
            if (d.hwnd == hwnd && d.msg == WM_TIMER && d.id == id)
                out.push_back(d.time);
        return out;
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    std::vector<Delivered> delivered;
};

TEST_F(Core, TimerTicksStayOnTheirGridWithOneWakeUpEach)
{
    HWND client = NULLHANDLE;
    Frame(0, &client);
    desktop->advance(250);
    RunUntil(250);
    WinStartTimer(hab, client, 7, 1000);
    WinStartTimer(hab, client, 8, 400);
    const int before = desktop->wakeUps();
    RunUntil(3250);
    EXPECT_EQ(TicksOf(client, 7), (std::vector<pm::Millis> { 1250, 2250, 3250 }));
    EXPECT_EQ(TicksOf(client, 8), (std::vector<pm::Millis> { 650, 1050, 1450, 1850, 2250, 2650, 3050 }));
    // 650..3250: one wait for each distinct deadline (9), and the hand-overs.
    EXPECT_LE(desktop->wakeUps() - before, 9 + 3);

    WinStopTimer(hab, client, 8);
    delivered.clear();
    RunUntil(5250);
    EXPECT_EQ(TicksOf(client, 7), (std::vector<pm::Millis> { 4250, 5250 }));
    EXPECT_TRUE(TicksOf(client, 8).empty());
}

TEST_F(Core, FrameRectGrowsByTheBorderOnEverySide)
{
    HWND plainClient = NULLHANDLE, borderClient = NULLHANDLE;
    const HWND plain = Frame(0, &plainClient);
    const HWND bordered = Frame(FCF_BORDER, &borderClient);
    RECTL r { 10, 20, 110, 50 };
    WinCalcFrameRect(plain, &r, FALSE);
    EXPECT_EQ(r.xLeft, 10);
    EXPECT_EQ(r.yTop, 50);
    r = { 10, 20, 110, 50 };
    WinCalcFrameRect(bordered, &r, FALSE);
    EXPECT_EQ(r.xLeft, 9);
    EXPECT_EQ(r.yBottom, 19);
    EXPECT_EQ(r.xRight, 111);
    EXPECT_EQ(r.yTop, 51);
    WinCalcFrameRect(bordered, &r, TRUE);
    EXPECT_EQ(r.xLeft, 10);
    EXPECT_EQ(r.xRight, 110);
}

TEST_F(Core, PmCoordinatesAreBottomUpOnTheDesktop)
{
    HWND client = NULLHANDLE;
    const HWND frame = Frame(FCF_BORDER, &client);
    WinSetWindowPos(frame, NULLHANDLE, 10, 20, 100, 30, SWP_MOVE | SWP_SIZE);
    RunUntil(10);
    POINTL p { 0, 0 };
    WinMapWindowPoints(client, HWND_DESKTOP, &p, 1);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);
    RECTL rc {};
    WinQueryWindowRect(client, &rc);
    EXPECT_EQ(rc.xRight, 98);
    EXPECT_EQ(rc.yTop, 28);
    ASSERT_EQ(desktop->stacking().size(), 1u);
    const auto rect = desktop->surface(desktop->stacking().front())->spec.rect;
    EXPECT_EQ(rect, (pm::DeviceRect { 10, 768 - 20 - 30, 100, 30 }));
    // The thin border is drawn dark gray around a white client.
    EXPECT_EQ(desktop->pixelAt(10, 768 - 21) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(desktop->pixelAt(12, 768 - 23) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Core, DestroyingAFrameDestroysItsChildrenAndOwnedWindowsAndDropsTheirMessages)
{
    HWND client = NULLHANDLE;
    const HWND frame = Frame(0, &client);
    const HWND owned = WinCreateWindow(HWND_DESKTOP, "Recorder", "", 0, 0, 0, 10, 10, frame, HWND_TOP, 1, nullptr, nullptr);
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    delivered.clear();
    WinDestroyWindow(frame);
    std::vector<HWND> destroyed;
    for (const auto& d : delivered)
        if (d.msg == WM_DESTROY)
            destroyed.push_back(d.hwnd);
    EXPECT_EQ(destroyed, (std::vector<HWND> { owned, client }));
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinIsWindow(hab, client));
    EXPECT_FALSE(WinIsWindow(hab, owned));
    EXPECT_TRUE(desktop->stacking().empty());
    delivered.clear();
    RunUntil(100); // the WM_CLOSE for the gone client is never delivered
    EXPECT_TRUE(delivered.empty());
}

TEST_F(Core, CloseRequestFromTheDesktopEndsTheLoopThroughTheDefaultProcedure)
{
    HWND client = NULLHANDLE;
    Frame(0, &client);
    RunUntil(10);
    desktop->requestClose(desktop->stacking().front());
    QMSG qmsg {};
    int loops = 0;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0) && ++loops < 100)
        WinDispatchMsg(hab, &qmsg);
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().msg, WM_CLOSE);
    EXPECT_EQ(delivered.back().hwnd, client);
}

} // namespace
