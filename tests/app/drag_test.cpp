// Dragging the clock with mouse button 2 on the headless desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "support/case_name.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// Size of the headless screen in pels. The height also turns device coordinates, which count down
// from the top, into PM's, which count up from the bottom, so moving the pointer to a smaller
// device y raises the frame's PM y.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The frame's lower-left corner in PM desktop coordinates.
POINTL Corner(const pm::DeviceRect& r) { return { r.x, kHeight - r.y - r.height }; }

// Fixture for the drags: each test runs a list of steps against the app, pressing, moving and
// releasing button 2, then compares the frame, the stored POSITION and the call trace. Values
// needed from the middle of a run are captured into locals by the steps and checked after run
// returns.
class Drag : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lower-left corner in PM coordinates; the positions expected below are this point plus
        // the drag's offset.
        const POINTL start { 100, 100 };
        app.store("POSITION", &start, 8);
        // Tracing has to be on before the run, because the tests count calls and profile writes
        // from the records.
        app.trace(true);
    }
    // A point inside the clock, in device coordinates.
    pm::DevicePoint Inside() const
    {
        // Reads the frame as it is at the moment of the call, so use it inside a step, after the
        // clock has opened; once the frame moves, the point moves with it.
        const auto r = app.frameRect();
        return { r.x + 5, r.y + r.height / 2 };
    }
    HeadlessApp app;
};

TEST_F(Drag, CompletedDragMovesTheFrameAndWritesOnlyThePositionAtOnce)
{
    pm::DeviceRect during {}, after {};
    std::vector<std::byte> storedAtOnce;
    pm::DevicePoint grip {};
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      // Kept outside the step because the later move and release are measured from
                      // this same point, not from wherever the frame is by then.
                      grip = Inside();
                      d.pressButton(2, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 150, grip.y - 40 }); },
                  [&](HeadlessBackend& d) {
                      // Taken before the release, while the pointer is already 150 pels away, to
                      // show that the frame itself has not followed.
                      during = app.frameRect();
                      d.releaseButton(2, { grip.x + 150, grip.y - 40 });
                  },
                  [&](HeadlessBackend& d) {
                      after = app.frameRect();
                      // Read while the program is still running, so a position saved only on
                      // closing would not pass.
                      storedAtOnce = *app.stored("POSITION");
                      d.poke();
                  },
              }),
        0);
    EXPECT_EQ(Corner(during).x, 100); // the frame stays while the outline moves
    EXPECT_EQ(Corner(after).x, 250);
    // 40 pels up the screen is -40 in device y but +40 in PM y: 100 + 40 = 140.
    EXPECT_EQ(Corner(after).y, 140);
    EXPECT_EQ(after.width, during.width);
    EXPECT_EQ(ClockSettings.framePos.x, 250);
    EXPECT_EQ(ClockSettings.framePos.y, 140);
    EXPECT_EQ(storedAtOnce, PositionBytes(250, 140));
    EXPECT_EQ(WritesBeforeClose(app.traceRecords()), std::vector<std::string> { "POSITION" });
}

TEST_F(Drag, AQuickFlickDragsFromWhereTheButtonWentDown)
{
    // Press, move and release arrive together, before the program has seen
    // the press: the outline still travels from the press to the release.
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      // All three events are queued within one step, so the program gets no turn
                      // between them. The expected corner is 100 + 100 = 200 across and 100 + 50 =
                      // 150 up.
                      const auto grip = Inside();
                      d.pressButton(2, grip);
                      d.movePointer({ grip.x + 100, grip.y - 50 });
                      d.releaseButton(2, { grip.x + 100, grip.y - 50 });
                  },
              }),
        0);
    EXPECT_EQ(*app.stored("POSITION"), PositionBytes(200, 150));
}

TEST_F(Drag, DragThatEndsWhereItBeganStillMovesAndWrites)
{
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) { d.pressButton(2, Inside()); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, d.pointerPosition()); },
              }),
        0);
    // The stored bytes equal the ones SetUp put there, so they cannot tell a write from no write;
    // only the trace proves that one took place.
    EXPECT_EQ(WritesBeforeClose(app.traceRecords()), std::vector<std::string> { "POSITION" });
    EXPECT_EQ(*app.stored("POSITION"), PositionBytes(100, 100));
    EXPECT_GT(Count(app.traceRecords(), IsCall("WinSetWindowPos")), 0);
}

TEST_F(Drag, EscapeCancelsButTheClockStillBecameActive)
{
    pm::DeviceRect before {}, after {};
    HWND active = NULLHANDLE;
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      before = app.frameRect();
                      d.pressButton(2, Inside());
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ 600, 300 }); },
                  [&](HeadlessBackend& d) { d.key(VK_ESC); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, { 600, 300 }); },
                  [&](HeadlessBackend& d) {
                      // The button has come up by now, so this also shows that a release after
                      // Escape does not complete the drag.
                      after = app.frameRect();
                      // Must be asked during the run, while the window still exists.
                      active = WinQueryActiveWindow(HWND_DESKTOP);
                      d.poke();
                  },
              }),
        0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(active, AppContext.hwndFrame);
    EXPECT_TRUE(WritesBeforeClose(app.traceRecords()).empty());
    EXPECT_EQ(*app.stored("POSITION"), PositionBytes(100, 100));
    EXPECT_GT(Count(app.traceRecords(), IsCall("WinSetActiveWindow")), 0);
}

TEST_F(Drag, LostGrabCancels)
{
    pm::DeviceRect before {}, after {};
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      before = app.frameRect();
                      d.pressButton(2, Inside());
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ 500, 200 }); },
                  [&](HeadlessBackend& d) { d.loseGrab(); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, Inside()); }, // the button comes up over the clock
                  [&](HeadlessBackend& d) {
                      after = app.frameRect();
                      d.poke();
                  },
              }),
        0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(WritesBeforeClose(app.traceRecords()).empty());
    EXPECT_FALSE(app.desktop().grabbed());
}

// How far the pointer is pushed from the press; negative dx is left and negative dy is up.
struct Push {
    const char* name;
    int dx, dy; // device pixels
};

// Adds a parameter to the plain Drag fixture, so that these cases share its SetUp and Inside with
// the TEST_F tests.
class DragBoundary : public Drag, public ::testing::WithParamInterface<Push> { };

TEST_P(DragBoundary, OutlinePushedPastAnEdgeStaysOnTheScreen)
{
    const Push p = GetParam();
    pm::DeviceRect after {};
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) { d.pressButton(2, Inside()); },
                  [&](HeadlessBackend& d) {
                      const auto at = d.pointerPosition();
                      d.movePointer({ at.x + p.dx, at.y + p.dy });
                  },
                  [&](HeadlessBackend& d) { d.releaseButton(2, d.pointerPosition()); },
                  [&](HeadlessBackend& d) {
                      after = app.frameRect();
                      d.poke();
                  },
              }),
        0);
    // Whole frame on the screen, whichever way it was pushed; right and bottom are exclusive, so a
    // frame flush with the right edge has x + width equal to 1024.
    EXPECT_GE(after.x, 0);
    EXPECT_GE(after.y, 0);
    EXPECT_LE(after.x + after.width, kWidth);
    EXPECT_LE(after.y + after.height, kHeight);
    // and it got as far as the edge it was pushed against
    if (p.dx < 0) {
        // Being on the screen is not enough, since a frame that never moved would pass too. An
        // axis with a push of 0 is not checked here.
        EXPECT_EQ(after.x, 0);
    }
    if (p.dx > 0) {
        EXPECT_EQ(after.x + after.width, kWidth);
    }
    if (p.dy < 0) {
        EXPECT_EQ(after.y, 0);
    }
    if (p.dy > 0) {
        EXPECT_EQ(after.y + after.height, kHeight);
    }
}

// Each push is longer than the screen in its direction, so the edge is reached from any start.
// Corner pushes right and up, testing both axes at once.
INSTANTIATE_TEST_SUITE_P(Edges, DragBoundary,
    ::testing::Values(Push { "Left", -3000, 0 }, Push { "Right", 3000, 0 }, Push { "Up", 0, -3000 },
        Push { "Down", 0, 3000 }, Push { "Corner", 5000, -5000 }), CaseName);

TEST_F(Drag, ArrowKeysMoveTheOutlineEightPelsAStepAndEnterCompletes)
{
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) { d.pressButton(2, Inside()); },
                  [&](HeadlessBackend& d) {
                      // Three steps right give 100 + 3 * 8 = 124; one up and two down leave one
                      // step down, 100 - 8 = 92.
                      d.key(VK_RIGHT);
                      d.key(VK_RIGHT);
                      d.key(VK_RIGHT);
                      d.key(VK_UP);
                      d.key(VK_DOWN);
                      d.key(VK_DOWN);
                  },
                  [&](HeadlessBackend& d) { d.key(VK_NEWLINE); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, d.pointerPosition()); },
              }),
        0);
    EXPECT_EQ(*app.stored("POSITION"), PositionBytes(124, 92));
}

TEST_F(Drag, OutlineShowsDuringTheDragAndTheClockKeepsTicking)
{
    int outlinePixels = 0;
    std::size_t drawingsBefore = 0, drawingsDuring = 0;
    // Counts the text drawings traced so far, so the difference between two calls is what was
    // drawn in between.
    auto drawings = [&] { return static_cast<std::size_t>(Count(app.traceRecords(), IsCall("WinDrawText"))); };
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) { d.pressButton(2, Inside()); },
                  [&](HeadlessBackend& d) { d.movePointer({ 405, 305 }); },
                  [&](HeadlessBackend& d) {
                      // Counted with the drag already under way, so that drawings from opening the
                      // clock or starting the drag stay out of the difference.
                      drawingsBefore = drawings();
                      d.advance(2000);
                  },
                  [&](HeadlessBackend& d) {
                      drawingsDuring = drawings();
                      // Surfaces above the frame: the four strips of the outline.
                      const auto stack = d.stacking();
                      // Sums the area of the overlay surfaces; more than 0 means an outline with
                      // some extent is up before the button is released.
                      for (auto id : stack) {
                          const auto* s = d.surface(id);
                          if (s->spec.role == pm::SurfaceRole::Overlay)
                              outlinePixels += s->spec.rect.width * s->spec.rect.height;
                      }
                      d.releaseButton(2, { 405, 305 });
                  },
              }),
        0);
    EXPECT_GT(outlinePixels, 0);
    // Two seconds of advanced time must bring exactly two more drawings: a clock stalled by the
    // drag would give fewer, needless repainting more.
    EXPECT_EQ(drawingsDuring, drawingsBefore + 2);
    // The outline is gone after the drag.
    for (const auto& [id, s] : app.desktop().surfaces())
        EXPECT_NE(s.spec.role, pm::SurfaceRole::Overlay);
}

} // namespace
} // namespace zorvik_test
