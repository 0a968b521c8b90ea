// The window manager on the headless desktop, without the clock program:
// timers, frames and coordinates, destruction and the end of the loop, and
// the calls the built-in controls are written with.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pm/builtin.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "support/platform_fixture.h"

namespace {

using pm::headless::HeadlessBackend;

// One message as RecordingProc saw it. The id is the low half of mp1 whatever the message, so it
// is a timer's id just where msg is WM_TIMER.
struct Delivered {
    HWND hwnd;
    ULONG msg;
    ULONG id;
    pm::Millis time;
};

// Null outside a running test, which turns recording off. A window procedure gets no pointer to
// the fixture, so it reaches the fixture's data through these two globals.
std::vector<Delivered>* journal = nullptr;
HeadlessBackend* recordingDesktop = nullptr; // the fixture's, for the procedure

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Paint messages are left out because they come when the desktop needs them, and several tests
    // expect an empty journal after running the loop.
    if (journal && msg != WM_PAINT)
        journal->push_back({ hwnd, msg, SHORT1FROMMP(mp1), recordingDesktop->now() });
    // The default handling still runs, so recording doesn't change what a message does; the close
    // test relies on it to end the loop.
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Core : public zorvik_test::PlatformFixture<> {
protected:
    // The base goes first because hab and desktop are used straight after it. The journal is
    // switched on last, when recordingDesktop is already valid for the procedure.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        recordingDesktop = desktop;
        WinRegisterClass(hab, "Recorder", RecordingProc, 0, 0);
        journal = &delivered;
    }
    // Recording stops before the base tears down, so messages sent while windows go are not added
    // to the journal.
    void TearDown() override
    {
        journal = nullptr;
        PlatformFixture::TearDown();
    }

    // Returns the frame and hands the client back through the pointer. The flags are taken by
    // value because the create call wants an address to read them from. Just the client has the
    // class "Recorder", so messages handled by the frame itself don't appear in the journal.
    HWND Frame(ULONG flags, HWND* client)
    {
        return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Recorder", nullptr, 0, NULLHANDLE, 0, client);
    }


    // The message is compared as well as the id, since another message could carry the same number
    // in mp1.
    std::vector<pm::Millis> TicksOf(HWND hwnd, ULONG id) const
    {
        std::vector<pm::Millis> out;
        for (const auto& d : delivered)
            if (d.hwnd == hwnd && d.msg == WM_TIMER && d.id == id)
                out.push_back(d.time);
        return out;
    }

    std::vector<Delivered> delivered;
};

TEST_F(Core, TimerTicksStayOnTheirGridWithOneWakeUpEach)
{
    HWND client = NULLHANDLE;
    Frame(0, &client);
    desktop->advance(250);
    RunUntil(250);
    WinStartTimer(hab, client, 7, 1000);
    // Started at 250, this timer is due at 650, 1050 and so on up to 3050; the next, 3450, lies
    // past the end. None of these meets a whole second, so the two timers give 7 + 3 = 10 separate
    // deadlines.
    WinStartTimer(hab, client, 8, 400);
    const int before = desktop->wakeUps();
    RunUntil(3250);
    // A timer of whole seconds ticks on the wall clock's seconds (which
    // begin at virtual time 0 here), any other on its own grid.
    EXPECT_EQ(TicksOf(client, 7), (std::vector<pm::Millis> { 1000, 2000, 3000 }));
    EXPECT_EQ(TicksOf(client, 8), (std::vector<pm::Millis> { 650, 1050, 1450, 1850, 2250, 2650, 3050 }));
    // 650..3250: one wait for each distinct deadline (10), and the hand-overs.
    EXPECT_LE(desktop->wakeUps() - before, 10 + 3);

    // With timer 8 stopped, its deadline at 3450 must pass unseen, while timer 7 goes on
    // undisturbed. The journal is cleared first so that the earlier ticks don't count.
    WinStopTimer(hab, client, 8);
    delivered.clear();
    RunUntil(5250);
    EXPECT_EQ(TicksOf(client, 7), (std::vector<pm::Millis> { 4000, 5000 }));
    EXPECT_TRUE(TicksOf(client, 8).empty());
}

TEST_F(Core, FrameRectGrowsByTheBorderOnEverySide)
{
    HWND plainClient = NULLHANDLE, borderClient = NULLHANDLE;
    const HWND plain = Frame(0, &plainClient);
    const HWND bordered = Frame(FCF_BORDER, &borderClient);
    RECTL r { 10, 20, 110, 50 };
    // FALSE turns a client rectangle into the frame around it. Without a border the two are the
    // same.
    WinCalcFrameRect(plain, &r, FALSE);
    EXPECT_EQ(r.xLeft, 10);
    EXPECT_EQ(r.yTop, 50);
    r = { 10, 20, 110, 50 };
    WinCalcFrameRect(bordered, &r, FALSE);
    EXPECT_EQ(r.xLeft, 9);
    EXPECT_EQ(r.yBottom, 19);
    EXPECT_EQ(r.xRight, 111);
    EXPECT_EQ(r.yTop, 51);
    // TRUE goes the other way, and it works on the rectangle just grown, so 9 and 111 must come
    // back to 10 and 110.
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
    // The client begins one pel inside the border, so its corner (0, 0) lands at (10 + 1, 20 + 1)
    // on the desktop. Its size loses a pel on both sides: 100 - 2 = 98 and 30 - 2 = 28.
    WinMapWindowPoints(client, HWND_DESKTOP, &p, 1);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);
    RECTL rc {};
    WinQueryWindowRect(client, &rc);
    EXPECT_EQ(rc.xRight, 98);
    EXPECT_EQ(rc.yTop, 28);
    // Frame and client share one surface, so a single entry is expected for the two windows.
    ASSERT_EQ(desktop->stacking().size(), 1u);
    const auto rect = desktop->surface(desktop->stacking().front())->spec.rect;
    // The surface counts from the top of a desktop 768 high: a window with its bottom at 20 and a
    // height of 30 has its top at 768 - 20 - 30 = 718.
    EXPECT_EQ(rect, (pm::DeviceRect { 10, 768 - 20 - 30, 100, 30 }));
    // The thin border is drawn dark gray around a white client.
    EXPECT_EQ(desktop->pixelAt(10, 768 - 21) & 0xFFFFFF, 0x808080u);
    // The mask drops the top byte and compares the colour alone. The point lies two pels in from
    // the left and bottom edges, past the one-pel border.
    EXPECT_EQ(desktop->pixelAt(12, 768 - 23) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Core, DestroyingAFrameDestroysItsChildrenAndOwnedWindowsAndDropsTheirMessages)
{
    HWND client = NULLHANDLE;
    const HWND frame = Frame(0, &client);
    // A child of the desktop that has the frame as its owner, so it goes with the frame through
    // ownership, not parentage.
    const HWND owned = WinCreateWindow(HWND_DESKTOP, "Recorder", "", 0, 0, 0, 10, 10, frame, HWND_TOP, 1, nullptr, nullptr);
    // Posted, not sent, so that it is still waiting in the queue when its window goes.
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    delivered.clear();
    WinDestroyWindow(frame);
    std::vector<HWND> destroyed;
    for (const auto& d : delivered)
        if (d.msg == WM_DESTROY)
            destroyed.push_back(d.hwnd);
    // The owned window is told before the client. The frame has another class, so its own
    // WM_DESTROY isn't recorded.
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
    // The count stops a loop that would not end by itself, so a failure shows up as a failed check
    // and not as a hang. WinGetMsg returns FALSE for WM_QUIT but still fills qmsg, which is what
    // the next check reads.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0) && ++loops < 100)
        WinDispatchMsg(hab, &qmsg);
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    ASSERT_FALSE(delivered.empty());
    // WM_QUIT ends the loop before it can be dispatched, so the last message a window saw is the
    // WM_CLOSE, and it went to the client although the request was made on the frame's surface.
    EXPECT_EQ(delivered.back().msg, WM_CLOSE);
    EXPECT_EQ(delivered.back().hwnd, client);
}

// ---- what the built-in controls are written with

// Marks its flag when it goes.
struct Probe : pm::ControlData {
    explicit Probe(bool& gone)
        : gone(gone)
    {
    }
    ~Probe() override { gone = true; }
    // A reference, so the test's flag must outlive this object; the destructor writes through it.
    bool& gone;
};

// Set by ProbeProc and read by the test, which resets it first so that an earlier case can't make
// it true.
bool probeAtDestroy = false;

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Asks for the data from inside the destroy message: a control must still be able to use its
    // data there, so it may be freed only afterwards.
    if (msg == WM_DESTROY)
        probeAtDestroy = pm::ControlDataOf<Probe>(hwnd) != nullptr;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Three routes by which a window can end: destroyed directly, along with its frame, or when the
// anchor block is terminated. The data must be released on each of them.
enum class Ending { Itself, WithItsFrame, WithTheAnchorBlock };

class ControlDataEnd : public Core, public ::testing::WithParamInterface<Ending> { };

TEST_P(ControlDataEnd, GoesWithItsWindowAfterItsDestroyMessage)
{
    WinRegisterClass(hab, "Probe", ProbeProc, 0, 0);
    HWND client = NULLHANDLE;
    const HWND frame = Frame(0, &client);
    const HWND probe = WinCreateWindow(client, "Probe", "", WS_VISIBLE, 0, 0, 5, 5, client, HWND_TOP, 1, nullptr, nullptr);
    bool gone = false;
    probeAtDestroy = false;
    // Ownership moves to the window here. The test keeps just the flag, through which it learns
    // when the object is deleted.
    ASSERT_TRUE(pm::SetControlData(probe, std::make_unique<Probe>(gone)));
    ASSERT_NE(pm::ControlDataOf<Probe>(probe), nullptr);
    switch (GetParam()) {
    case Ending::Itself:
        WinDestroyWindow(probe);
        break;
    case Ending::WithItsFrame:
        WinDestroyWindow(frame);
        break;
    case Ending::WithTheAnchorBlock:
        WinTerminate(hab);
        break;
    }
    EXPECT_TRUE(probeAtDestroy);
    EXPECT_TRUE(gone);
    // The handle is stale by now, and the query must answer null for it rather than reach the
    // freed object.
    EXPECT_EQ(pm::QueryControlData(probe), nullptr);
}

// The generator gives the cases readable names in place of numbers. Its last return serves a value
// outside the enumerators.
INSTANTIATE_TEST_SUITE_P(Core, ControlDataEnd,
    ::testing::Values(Ending::Itself, Ending::WithItsFrame, Ending::WithTheAnchorBlock),
    [](const ::testing::TestParamInfo<Ending>& info) {
        switch (info.param) {
        case Ending::Itself:
            return std::string("Itself");
        case Ending::WithItsFrame:
            return std::string("WithItsFrame");
        case Ending::WithTheAnchorBlock:
            return std::string("WithTheAnchorBlock");
        }
        return std::string("Unknown");
    });

TEST_F(Core, ControlDataNeedsAWindow)
{
    bool gone = false;
    // A refused call still consumes the unique_ptr, so the object is deleted at once and the flag
    // is set without any window having held it.
    EXPECT_FALSE(pm::SetControlData(0x7777, std::make_unique<Probe>(gone)));
    EXPECT_TRUE(gone);
    EXPECT_EQ(pm::QueryControlData(0x7777), nullptr);
}

TEST_F(Core, CaptureTakesTheMouseFromTheWindowUnderThePointerUntilReleased)
{
    HWND near = NULLHANDLE, far = NULLHANDLE;
    const HWND nearFrame = Frame(0, &near);
    const HWND farFrame = Frame(0, &far);
    WinSetWindowPos(nearFrame, NULLHANDLE, 10, 20, 100, 30, SWP_MOVE | SWP_SIZE);
    // The two frames are well apart, x 10 to 109 and 300 to 399, so a press over far can reach
    // near through the capture alone.
    WinSetWindowPos(farFrame, NULLHANDLE, 300, 300, 100, 30, SWP_MOVE | SWP_SIZE);
    RunUntil(10);
    const pm::DevicePoint overFar { 350, 768 - 300 - 10 }; // 10 pels below far's top edge
    // Counts presses since the last clear, which is why the journal is emptied before each click.
    auto downsTo = [&](HWND hwnd) {
        return std::count_if(delivered.begin(), delivered.end(),
            [hwnd](const Delivered& d) { return d.hwnd == hwnd && d.msg == WM_BUTTON1DOWN; });
    };

    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, near));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), near);
    delivered.clear();
    desktop->click(1, overFar);
    RunUntil(20);
    EXPECT_EQ(downsTo(near), 1);
    EXPECT_EQ(downsTo(far), 0);

    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, 0x7777)); // no such window: the capture stays
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), near);
    // NULLHANDLE releases the capture; the same click must then go to the window under the
    // pointer.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
    delivered.clear();
    desktop->click(1, overFar);
    RunUntil(30);
    EXPECT_EQ(downsTo(near), 0);
    EXPECT_EQ(downsTo(far), 1);

    // A captured window that goes gives the mouse back.
    WinSetCapture(HWND_DESKTOP, near);
    // The client holds the capture and is destroyed through its frame, so the release has to work
    // for a child that goes along.
    WinDestroyWindow(nearFrame);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(Core, WindowQueriesAnswerForTheWindowAndNothingForNoWindow)
{
    HWND client = NULLHANDLE;
    Frame(0, &client);
    // Created without WS_VISIBLE, so the style reads back exactly as given; WinShowWindow then
    // adds the bit.
    const HWND child = WinCreateWindow(client, "Recorder", "abc", WS_TABSTOP, 0, 0, 5, 5, client, HWND_TOP, 42,
        nullptr, nullptr);
    EXPECT_EQ(WinQueryWindowULong(child, QWL_STYLE), WS_TABSTOP);
    WinShowWindow(child, TRUE);
    EXPECT_EQ(WinQueryWindowULong(child, QWL_STYLE), WS_TABSTOP | WS_VISIBLE);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_ID), 42);
    EXPECT_EQ(WinQueryWindowTextLength(child), 3);
    char name[16];
    EXPECT_EQ(WinQueryClassName(child, sizeof name, name), 8);
    EXPECT_STREQ(name, "Recorder");
    // A buffer of 4 holds three characters and the closing zero, and the returned length leaves
    // the zero out.
    EXPECT_EQ(WinQueryClassName(child, 4, name), 3); // cut to the buffer
    EXPECT_STREQ(name, "Rec");
    EXPECT_EQ(WinQueryAnchorBlock(child), hab);

    const HWND none = 0x7777;
    EXPECT_EQ(WinQueryWindowULong(none, QWL_STYLE), 0u);
    EXPECT_EQ(WinQueryWindowUShort(none, QWS_ID), 0);
    EXPECT_EQ(WinQueryWindowTextLength(none), 0);
    // The buffer still holds "Rec" from before; a failed query has to empty it, not leave it
    // alone.
    EXPECT_EQ(WinQueryClassName(none, sizeof name, name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(WinQueryAnchorBlock(none), NULLHANDLE);
}

int subclassed = 0;

// Passes on to the default procedure and not to the one it replaced. That is why the journal stays
// empty once it is in place.
MRESULT CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER)
        ++subclassed;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Core, SubclassingHandsTheMessagesToTheNewProcedure)
{
    HWND client = NULLHANDLE;
    Frame(0, &client);
    subclassed = 0;
    // Returns the procedure that was there before, which a caller needs if it wants to chain to
    // it; for a handle without a window the answer is null.
    EXPECT_EQ(WinSubclassWindow(client, CountingProc), &RecordingProc);
    delivered.clear();
    WinSendMsg(client, WM_USER, nullptr, nullptr);
    EXPECT_EQ(subclassed, 1);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(WinSubclassWindow(0x7777, CountingProc), nullptr);

    CLASSINFO info {};
    ASSERT_TRUE(WinQueryClassInfo(hab, "Recorder", &info));
    EXPECT_EQ(info.pfnWindowProc, &RecordingProc); // the class keeps its own
    ASSERT_TRUE(WinQueryClassInfo(hab, WC_FRAME, &info));
    EXPECT_NE(info.pfnWindowProc, nullptr);
    EXPECT_FALSE(WinQueryClassInfo(hab, "NoSuchClass", &info));
}

TEST_F(Core, AFontSetOnAFrameReachesItsClient)
{
    HWND client = NULLHANDLE;
    const HWND frame = Frame(0, &client);
    // Takes a fresh presentation space on each call, so that a font set in between is picked up.
    // The height is the top of the box minus its bottom, since y grows upwards.
    auto textHeight = [&] {
        const HPS hps = WinGetPS(client);
        POINTL box[TXTBOX_COUNT] {};
        GpiQueryTextBox(hps, 1, "M", TXTBOX_COUNT, box);
        WinReleasePS(hps);
        return box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
    };
    const LONG normal = textHeight();
    // A writable array because the call takes a plain pointer to its value. The number before the
    // dot is the size in points.
    char big[] = "30.Helv";
    ASSERT_TRUE(WinSetPresParam(frame, PP_FONTNAMESIZE, sizeof big, big)); // the zero ends it
    EXPECT_GT(textHeight(), normal * 2);
    EXPECT_FALSE(WinSetPresParam(frame, PP_FONTNAMESIZE + 1, sizeof big, big));
    EXPECT_FALSE(WinSetPresParam(0x7777, PP_FONTNAMESIZE, sizeof big, big));
}

TEST_F(Core, AFrameTakesItsCreationFlagsFromItsControlData)
{
    // The cast gives both values one type, which a braced list in a for loop needs.
    for (const ULONG flags : { 0u, static_cast<ULONG>(FCF_BORDER) }) {
        FRAMECDATA data { sizeof(FRAMECDATA), flags, 0, 0 };
        const HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 50, 50, NULLHANDLE, HWND_TOP, 1,
            &data, nullptr);
        RECTL r { 10, 10, 20, 20 };
        WinCalcFrameRect(frame, &r, FALSE);
        // With FCF_BORDER the left edge moves from 10 to 9; without it, it stays, so the flags in
        // the control data really took effect.
        EXPECT_EQ(r.xLeft, flags ? 9 : 10) << flags;
    }
}

// What the window manager treats differently about a class it learns from
// the class's style bits, whichever class carries them: a program's own
// class as well as the built-in ones.
TEST_F(Core, ClassStyleBitsSayWhichWindowsTakeTextAndWhichLetTheMouseThrough)
{
    // Both classes use the same procedure as "Recorder", so a difference in behaviour can come
    // from the style bits alone.
    WinRegisterClass(hab, "Typist", RecordingProc, pm::CS_TAKESTEXT, 0);
    WinRegisterClass(hab, "Glass", RecordingProc, pm::CS_MOUSETRANSPARENT, 0);
    struct Case {
        const char* childClass;
        bool takesText;
        bool childGetsTheClick;
    };
    for (const Case c : { Case { "Recorder", false, true }, Case { "Typist", true, true },
             Case { "Glass", false, false }, Case { WC_ENTRYFIELD, true, true }, Case { WC_STATIC, false, false } }) {
        SCOPED_TRACE(c.childClass);
        ULONG flags = 0;
        HWND client = NULLHANDLE;
        const HWND frame
            = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Recorder", nullptr, 0, NULLHANDLE, 0, &client);
        // The frame has no border and is 200 by 100, so the child created next covers its client
        // completely. It is shown when both are in place.
        WinSetWindowPos(frame, NULLHANDLE, 100, 100, 200, 100, SWP_MOVE | SWP_SIZE);
        const HWND child = WinCreateWindow(client, c.childClass, "", WS_VISIBLE, 0, 0, 200, 100, client, HWND_TOP,
            7, nullptr, nullptr);
        ASSERT_NE(child, NULLHANDLE);
        WinShowWindow(frame, TRUE);
        // The clock runs on from one round to the next, so the end is set relative to now and not
        // as a fixed time.
        RunUntil(desktop->now() + 10);
        // Earlier rounds destroyed their frames, so the first visible surface belongs to this
        // round.
        const auto surface = std::find_if(desktop->surfaces().begin(), desktop->surfaces().end(),
            [](const auto& entry) { return entry.second.visible; });
        ASSERT_NE(surface, desktop->surfaces().end());
        EXPECT_EQ(surface->second.spec.takesText, c.takesText);

        delivered.clear();
        // In the middle of the window: 150 up from the bottom of the desktop, where the frame
        // spans 100 to 199.
        desktop->click(1, { 200, 768 - 150 });
        RunUntil(desktop->now() + 10);
        // The press goes to the child that covers the client, unless the
        // mouse passes through it.
        const auto toClient = std::count_if(delivered.begin(), delivered.end(),
            [client](const Delivered& d) { return d.hwnd == client && d.msg == WM_BUTTON1DOWN; });
        // Looks at the client's presses alone, because the built-in children don't write to the
        // journal.
        EXPECT_EQ(toClient, c.childGetsTheClick ? 0 : 1);
        WinDestroyWindow(frame);
    }
}

} // namespace
