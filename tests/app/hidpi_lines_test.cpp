// The dialogs' lines on displays of 96, 144, 168 and 192 dpi: every rim,
// outline, check box frame and border is as many whole pels wide as the
// display's line (1 at 96 dpi, 2 at 144, 168 and 192), the spaces that keep
// them apart from each other and from the labels grow with them, a focused
// push button's dotted mark keeps off its label and its bevel (with dots a
// line wide where the room allows), and what the program asks for itself
// (its drag outline) stays as it asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kFace = 0xFFCCCCCC;     // CLR_PALEGRAY
constexpr std::uint32_t kDarkGray = 0xFF808080; // CLR_DARKGRAY
constexpr std::uint32_t kDarkBlue = 0xFF000080; // CLR_DARKBLUE, the active title bar

struct Display {
    const char* name;
    double dpi;
    int line; // the display's line in pels
};

constexpr Display kDisplays[] = {
    { "At96Dpi", 96, 1 },
    { "At144Dpi", 144, 2 },
    { "At168Dpi", 168, 2 },
    { "At192Dpi", 192, 2 },
};

// A run of pels of one colour along a line across a control.
struct PelRun {
    std::uint32_t pel;
    int length;
    bool operator==(const PelRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PelRun& r)
{
    return os << std::hex << r.pel << std::dec << " x" << r.length;
}

// The pels of a control's window from (x, y), given from its top-left corner,
// `count` steps of (dx, dy), as the screen shows them, in runs.
std::vector<PelRun> RunsAlong(HeadlessBackend& d, HWND hwnd, LONG x, LONG y, int dx, int dy, int count)
{
    std::vector<PelRun> runs;
    for (int i = 0; i < count; ++i) {
        const pm::DevicePoint at = ScreenPoint(hwnd, x + i * dx, y + i * dy);
        const std::uint32_t pel = d.pixelAt(at.x, at.y);
        if (!runs.empty() && runs.back().pel == pel)
            ++runs.back().length;
        else
            runs.push_back({ pel, 1 });
    }
    return runs;
}

struct Size {
    LONG cx, cy;
};

Size SizeOf(HWND hwnd)
{
    RECTL r {};
    WinQueryWindowRect(hwnd, &r);
    return { r.xRight, r.yTop };
}

// A control's pels, rows top-down.
struct Picture {
    LONG cx = 0, cy = 0;
    std::vector<std::uint32_t> pels;
    std::uint32_t at(LONG x, LONG y) const { return pels[static_cast<std::size_t>(y * cx + x)]; }
};

Picture PictureOf(HeadlessBackend& d, HWND hwnd)
{
    Picture p;
    const Size size = SizeOf(hwnd);
    p.cx = size.cx;
    p.cy = size.cy;
    for (LONG y = 0; y < p.cy; ++y)
        for (LONG x = 0; x < p.cx; ++x) {
            const pm::DevicePoint at = ScreenPoint(hwnd, x, y);
            p.pels.push_back(d.pixelAt(at.x, at.y));
        }
    return p;
}

// A picture's pels from (x, y), `count` steps of (dx, dy), in runs.
std::vector<PelRun> RunsIn(const Picture& p, LONG x, LONG y, int dx, int dy, int count)
{
    std::vector<PelRun> runs;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pel = p.at(x + i * dx, y + i * dy);
        if (!runs.empty() && runs.back().pel == pel)
            ++runs.back().length;
        else
            runs.push_back({ pel, 1 });
    }
    return runs;
}

// What a dotted focus mark's edge is: squares of the line in turn with the
// ground. All but the last two runs are one line long: the last square sits
// on the edge's end, whatever room that leaves before it.
::testing::AssertionResult DottedInLines(const std::vector<PelRun>& runs, std::uint32_t ground, int line)
{
    if (runs.size() < 5)
        return ::testing::AssertionFailure() << "no dotted edge: " << ::testing::PrintToString(runs);
    for (std::size_t i = runs.size() - 2; i < runs.size(); ++i)
        if (runs[i].length > 2 * line)
            return ::testing::AssertionFailure() << "run " << i << " of " << ::testing::PrintToString(runs);
    for (std::size_t i = 0; i + 2 < runs.size(); ++i)
        if (runs[i].length != line || runs[i].pel != (i % 2 == 0 ? kBlack : ground))
            return ::testing::AssertionFailure() << "run " << i << " of " << ::testing::PrintToString(runs);
    return ::testing::AssertionSuccess();
}

std::vector<Step> OpenFromMenu(ULONG button) { return { Wait(10), OpenMenu(), Click(button), Wait(10) }; }

// A desktop of this many dots per inch, with the clock where its dialogs
// open well inside the screen.
void StartAt(HeadlessApp& app, double dpi)
{
    app.setDpi(dpi);
    const POINTL position { 400, 400 };
    app.store("POSITION", &position, 8);
}

class Lines : public ::testing::TestWithParam<Display> {
protected:
    void SetUp() override { StartAt(app, GetParam().dpi); }
    int L() const { return GetParam().line; }
    // A screen of the size that the desktops have: the dialogs at
    // 192 dpi need more room than 1024 by 768.
    HeadlessApp app { { 1920, 1080 } };
};

TEST_P(Lines, SystemValuesAndTheDialogsBorderAreOneLine)
{
    LONG cx = 0, cy = 0;
    std::vector<PelRun> left, top;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_COLORS)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        cx = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
                        cy = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
                        const HWND dialog = Dialog();
                        const Size size = SizeOf(dialog);
                        left = RunsAlong(d, dialog, 0, size.cy / 2, 1, 0, 3 * L());
                        top = RunsAlong(d, dialog, size.cx / 4, 0, 0, 1, 3 * L());
                    }) }),
        0);
    EXPECT_EQ(cx, L());
    EXPECT_EQ(cy, L());
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(left[0], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(left);
    EXPECT_EQ(left[1].pel, kFace);
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(top);
    EXPECT_EQ(top[1].pel, kDarkBlue);
}

// The Colours dialog as it opens: Save has the focus and with it the heavy
// rim; Cancel has the plain one. (Where the focus mark stands: below.)
TEST_P(Lines, PushButtonRimsAndBevelsAreLines)
{
    std::vector<PelRun> saveLeft, saveRight, cancelLeft, cancelRight;
    const std::string shot = ::testing::TempDir() + "zorvik-lines-" + GetParam().name + ".png";
    bool written = false;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_COLORS)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        const HWND save = Control(IDC_SAVE), cancel = Control(DID_CANCEL);
                        const Size s = SizeOf(save), c = SizeOf(cancel);
                        saveLeft = RunsAlong(d, save, 0, s.cy / 2, 1, 0, 4 * L());
                        saveRight = RunsAlong(d, save, s.cx - 1, s.cy / 2, -1, 0, 4 * L());
                        cancelLeft = RunsAlong(d, cancel, 0, c.cy / 2, 1, 0, 3 * L());
                        cancelRight = RunsAlong(d, cancel, c.cx - 1, c.cy / 2, -1, 0, 3 * L());
                        written = d.writePng(shot);
                    }) }),
        0);
    ASSERT_GE(saveLeft.size(), 3u);
    EXPECT_EQ(saveLeft[0], (PelRun { kBlack, 2 * L() })) << "the heavy rim: " << ::testing::PrintToString(saveLeft);
    EXPECT_EQ(saveLeft[1], (PelRun { kWhite, L() })) << "the raised edge: " << ::testing::PrintToString(saveLeft);
    EXPECT_EQ(saveLeft[2].pel, kFace);
    ASSERT_GE(saveRight.size(), 3u);
    EXPECT_EQ(saveRight[0], (PelRun { kBlack, 2 * L() })) << ::testing::PrintToString(saveRight);
    EXPECT_EQ(saveRight[1], (PelRun { kDarkGray, L() })) << "the shadow: " << ::testing::PrintToString(saveRight);
    ASSERT_GE(cancelLeft.size(), 3u);
    EXPECT_EQ(cancelLeft[0], (PelRun { kBlack, L() })) << "the plain rim: " << ::testing::PrintToString(cancelLeft);
    EXPECT_EQ(cancelLeft[1], (PelRun { kWhite, L() })) << ::testing::PrintToString(cancelLeft);
    EXPECT_EQ(cancelLeft[2].pel, kFace);
    ASSERT_GE(cancelRight.size(), 2u);
    EXPECT_EQ(cancelRight[0], (PelRun { kBlack, L() })) << ::testing::PrintToString(cancelRight);
    EXPECT_EQ(cancelRight[1], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(cancelRight);
    EXPECT_TRUE(written) << shot;
}

// The mnemonic's underline under the C of "~Cancel" is a line too: the last
// black run above the button's bevel, in a column through the C.
TEST_P(Lines, TheMnemonicsUnderlineIsALine)
{
    std::vector<PelRun> down;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_COLORS)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        const HWND cancel = Control(DID_CANCEL);
                        const Picture p = PictureOf(d, cancel);
                        // The label's first column with ink: the C's left.
                        LONG inkLeft = p.cx;
                        for (LONG y = 3 * L(); y < p.cy - 3 * L(); ++y)
                            for (LONG x = 3 * L(); x < p.cx - 3 * L(); ++x)
                                if (p.at(x, y) != kFace)
                                    inkLeft = std::min(inkLeft, x);
                        down = RunsAlong(d, cancel, inkLeft + 1, p.cy / 2, 0, 1, p.cy - p.cy / 2);
                    }) }),
        0);
    // From the bottom up: the rim, the shadow, the face below the underline.
    ASSERT_GE(down.size(), 5u) << ::testing::PrintToString(down);
    const std::size_t n = down.size();
    EXPECT_EQ(down[n - 1], (PelRun { kBlack, L() })) << ::testing::PrintToString(down);
    EXPECT_EQ(down[n - 2], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(down);
    EXPECT_EQ(down[n - 3].pel, kFace) << ::testing::PrintToString(down);
    EXPECT_EQ(down[n - 4], (PelRun { kBlack, L() })) << "the underline: " << ::testing::PrintToString(down);
}

// The check box's frame is a line, with a line of ground left of it, and
// stands clear of its label by four lines at least; focused, its mark is
// dotted in lines and keeps a line of ground from the label's text and two
// from the box across, and half a line (none at one-pel lines) from the
// text's ink above and below it.
TEST_P(Lines, TheCheckBoxFrameAndItsFocusMarkStandClearOfTheLabel)
{
    Picture plain, focused;
    std::vector<PelRun> across;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_COLORS)
                  + std::vector<Step> {
                      Do([&](HeadlessBackend& d) {
                          plain = PictureOf(d, Control(IDC_THIN_BORDER));
                          across = RunsAlong(d, Control(IDC_THIN_BORDER), 0, plain.cy / 2, 1, 0, plain.cx);
                      }),
                      Do([&](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Control(IDC_THIN_BORDER)); }),
                      Do([&](HeadlessBackend& d) { focused = PictureOf(d, Control(IDC_THIN_BORDER)); }),
                  }),
        0);
    ASSERT_GE(across.size(), 5u) << ::testing::PrintToString(across);
    EXPECT_EQ(across[0], (PelRun { kFace, L() })) << ::testing::PrintToString(across);
    EXPECT_EQ(across[1], (PelRun { kBlack, L() })) << "the box's left edge: " << ::testing::PrintToString(across);
    EXPECT_EQ(across[2].pel, kWhite);
    EXPECT_EQ(across[3], (PelRun { kBlack, L() })) << "the box's right edge: " << ::testing::PrintToString(across);
    const LONG boxRight = across[0].length + across[1].length + across[2].length + across[3].length; // first past it

    // The label: the first column right of the box with anything but the
    // face, and its first and last rows.
    LONG inkLeft = plain.cx, inkTop = plain.cy, inkBottom = -1;
    for (LONG y = 0; y < plain.cy; ++y)
        for (LONG x = boxRight; x < plain.cx; ++x)
            if (plain.at(x, y) != kFace) {
                inkLeft = std::min(inkLeft, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    ASSERT_LT(inkLeft, plain.cx) << "no label";
    EXPECT_GE(inkLeft - boxRight, 4 * L()) << "the box touches its label";

    // The focus mark: what focusing changed, as a box.
    ASSERT_EQ(focused.pels.size(), plain.pels.size());
    LONG left = plain.cx, right = -1, top = plain.cy, bottom = -1;
    for (LONG y = 0; y < plain.cy; ++y)
        for (LONG x = 0; x < plain.cx; ++x)
            if (focused.at(x, y) != plain.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no focus mark";
    EXPECT_GE(left - boxRight, 2 * L()) << "the focus mark touches the box";
    EXPECT_GE(inkLeft - (left + L()), L()) << "the focus mark touches the label";
    EXPECT_GE(inkTop - (top + L()), L() / 2) << "the focus mark's top edge runs into the label";
    EXPECT_GE((bottom - L() + 1) - (inkBottom + 1), L() / 2) << "the focus mark's bottom edge runs into the label";
    EXPECT_TRUE(DottedInLines(RunsIn(focused, left, top, 1, 0, right - left + 1), kFace, L())) << "the mark's top edge";
    EXPECT_TRUE(DottedInLines(RunsIn(focused, left, top, 0, 1, bottom - top + 1), kFace, L()))
        << "the mark's left edge";
}

// A colour cell of the set with the focus: from the cell's edge in, the
// dotted focus mark, a line of face, the selection's black and white lines,
// the item's dark-gray rim and the colour; the group box round the set is a
// dark-gray line and a white one.
TEST_P(Lines, TheValueSetsMarksAndTheGroupBoxAreLines)
{
    std::vector<PelRun> markTop, middle, group;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_COLORS)
                  + std::vector<Step> {
                      Do([&](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Control(IDC_FG_SET)); }),
                      Do([&](HeadlessBackend& d) {
                          const HWND set = Control(IDC_FG_SET);
                          const Size size = SizeOf(set);
                          const Cell c = Selected(IDC_FG_SET);
                          const LONG x0 = size.cx * (c.column - 1) / 8, x1 = size.cx * c.column / 8;
                          const LONG y0 = size.cy * (c.row - 1) / 2, y1 = size.cy * c.row / 2;
                          markTop = RunsAlong(d, set, x0, y0, 1, 0, x1 - x0);
                          middle = RunsAlong(d, set, x0 + L(), (y0 + y1) / 2, 1, 0, 5 * L());
                          const HWND box = Control(101);
                          group = RunsAlong(d, box, 0, SizeOf(box).cy / 2, 1, 0, 3 * L());
                      }),
                  }),
        0);
    EXPECT_TRUE(DottedInLines(markTop, kFace, L())) << "the focus mark";
    // Past the mark's first line.
    const std::vector<PelRun> expected { { kFace, L() }, { kBlack, L() }, { kWhite, L() }, { kDarkGray, L() },
        { kBlack, L() } };
    EXPECT_EQ(middle, expected) << "the default text colour's cell (black)";
    ASSERT_GE(group.size(), 3u);
    EXPECT_EQ(group[0], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(group);
    EXPECT_EQ(group[1], (PelRun { kWhite, L() })) << ::testing::PrintToString(group);
    EXPECT_EQ(group[2].pel, kFace);
}

// The format dialog opens with the focus in its entry field: the field's
// sunken frame is two lines, and Ok, the template's default button, has the
// heavy rim.
TEST_P(Lines, TheEntryFieldsFrameAndTheDefaultRimAreLines)
{
    std::vector<PelRun> fieldLeft, fieldRight, ok;
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_INFO)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        const HWND field = Control(IDC_FORMAT_ENTRY);
                        const Size f = SizeOf(field);
                        fieldLeft = RunsAlong(d, field, 0, f.cy / 2, 1, 0, 3 * L());
                        fieldRight = RunsAlong(d, field, f.cx - 1, f.cy / 2, -1, 0, 3 * L());
                        const HWND button = Control(DID_OK);
                        ok = RunsAlong(d, button, 0, SizeOf(button).cy / 2, 1, 0, 4 * L());
                    }) }),
        0);
    EXPECT_EQ(fieldLeft, (std::vector<PelRun> { { kDarkGray, L() }, { kBlack, L() }, { kWhite, L() } }));
    EXPECT_EQ(fieldRight, (std::vector<PelRun> { { kWhite, L() }, { kFace, L() }, { kWhite, L() } }));
    ASSERT_GE(ok.size(), 3u);
    EXPECT_EQ(ok[0], (PelRun { kBlack, 2 * L() })) << ::testing::PrintToString(ok);
    EXPECT_EQ(ok[1], (PelRun { kWhite, L() })) << ::testing::PrintToString(ok);
}

// The clock's thin border is the system's border, a line; the clock's own
// drag asks for a one-pel outline and gets it on any display, where a
// dialog's title-bar drag, the system's own, draws a line.
TEST_P(Lines, TheClocksBorderIsALineAndEachDragOutlineHasTheWidthAskedFor)
{
    const ULONG border = 1;
    app.store("PUTINBORDER", &border, 4);
    std::vector<PelRun> edge;
    int clockOutline = -1, titleOutline = -1;
    pm::DevicePoint grip {};
    auto thinnest = [](HeadlessBackend& d) {
        int thin = -1;
        for (auto id : d.stacking())
            if (const auto* s = d.surface(id); s->spec.role == pm::SurfaceRole::Overlay) {
                const int t = std::min(s->spec.rect.width, s->spec.rect.height);
                thin = thin < 0 ? t : std::min(thin, t);
            }
        return thin;
    };
    auto clockMiddle = [&] {
        const pm::DeviceRect r = app.frameRect();
        return pm::DevicePoint { r.x + r.width / 2, r.y + r.height / 2 };
    };
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      const auto id = app.frameSurface();
                      ASSERT_TRUE(id);
                      const auto* s = d.surface(*id);
                      const int w = s->spec.rect.width, row = s->spec.rect.height / 2;
                      for (int x = 0; x < 3 * L(); ++x) {
                          const std::uint32_t pel = s->pixels[static_cast<std::size_t>(row * w + x)] | 0xFF000000;
                          if (!edge.empty() && edge.back().pel == pel)
                              ++edge.back().length;
                          else
                              edge.push_back({ pel, 1 });
                      }
                      d.pressButton(2, clockMiddle());
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ clockMiddle().x + 40, clockMiddle().y - 30 }); },
                  [&](HeadlessBackend& d) {
                      clockOutline = thinnest(d);
                      d.key(VK_ESC);
                  },
                  [&](HeadlessBackend& d) { d.releaseButton(2, d.pointerPosition()); },
                  OpenMenu(),
                  Wait(10),
                  [&](HeadlessBackend& d) {
                      const HWND dialog = Dialog();
                      grip = ScreenPoint(dialog, SizeOf(dialog).cx / 2,
                          L() + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) / 2);
                      d.pressButton(1, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 50, grip.y + 20 }); },
                  [&](HeadlessBackend& d) {
                      titleOutline = thinnest(d);
                      d.key(VK_ESC);
                  },
                  [&](HeadlessBackend& d) { d.releaseButton(1, d.pointerPosition()); },
              }),
        0);
    ASSERT_GE(edge.size(), 2u);
    EXPECT_EQ(edge[0], (PelRun { kDarkGray, L() })) << ::testing::PrintToString(edge);
    EXPECT_EQ(edge[1].pel, kWhite) << "the clock's background";
    EXPECT_EQ(clockOutline, 1) << "the program asks for a one-pel outline";
    EXPECT_EQ(titleOutline, L());
}

// The labels of a row of buttons stand on one baseline, whatever room their
// own letters would leave their focus marks: in the Selection Menu the
// bottoms of the dots of "Colors...", "Info...", "About...", "Close..." and
// "Help..." (a descender) are one row, the focused button's too.
TEST_P(Lines, TheLabelsOfARowOfButtonsShareABaseline)
{
    std::vector<LONG> dotBottoms;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Wait(10),
                  Do([&](HeadlessBackend& d) {
                      for (ULONG id : { IDC_MENU_COLORS, IDC_MENU_INFO, IDC_MENU_ABOUT, IDC_MENU_CLOSE, IDC_HELP }) {
                          const Picture p = PictureOf(d, Control(id));
                          // Inside the bevel and the focus mark: the last
                          // column with ink is the last dot's.
                          const LONG in = 5 * L();
                          LONG last = -1;
                          for (LONG y = in; y < p.cy - in; ++y)
                              for (LONG x = in; x < p.cx - in; ++x)
                                  if (p.at(x, y) != kFace)
                                      last = std::max(last, x);
                          LONG bottom = -1;
                          for (LONG y = in; last >= 0 && y < p.cy - in; ++y)
                              if (p.at(last, y) != kFace)
                                  bottom = y;
                          dotBottoms.push_back(bottom);
                      }
                  }) }),
        0);
    ASSERT_EQ(dotBottoms.size(), 5u);
    EXPECT_GE(dotBottoms[0], 0) << "no label";
    for (LONG b : dotBottoms)
        EXPECT_EQ(b, dotBottoms[0]) << ::testing::PrintToString(dotBottoms);
}

INSTANTIATE_TEST_SUITE_P(Displays, Lines, ::testing::ValuesIn(kDisplays), CaseName);

// ---- a focused push button's mark
// A box of pels, ends past the last; empty when right <= left.
struct PelBox {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    void add(LONG x, LONG y)
    {
        if (empty()) {
            *this = { x, y, x + 1, y + 1 };
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

std::ostream& operator<<(std::ostream& os, const PelBox& b)
{
    return os << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// A button of a dialog, and the side of its focus mark's dots at 96, 144,
// 168 and 192 dpi: a line where the room between the bevel and the label
// allows one with a gap either side, less where it does not.
struct MarkCase {
    const char* name;
    std::vector<Step> (*open)();
    ULONG button;
    std::array<int, std::size(kDisplays)> dots;
};

std::vector<Step> OpenColors() { return OpenFromMenu(IDC_MENU_COLORS); }
std::vector<Step> OpenFormat() { return OpenFromMenu(IDC_MENU_INFO); }
std::vector<Step> OpenFormatHelp()
{
    return OpenFromMenu(IDC_MENU_INFO) + std::vector<Step> { Click(IDC_HELP), Wait(10) };
}
std::vector<Step> OpenSelectionMenu() { return { Wait(10), OpenMenu(), Wait(10) }; }
std::vector<Step> OpenAbout() { return OpenFromMenu(IDC_MENU_ABOUT); }

// The dialogs' buttons of 14 dialog units: at 144 dpi the room inside the
// heavy rim and the bevel is a pel too short for two-pel dots and their
// gaps round a label's capitals, descender and mnemonic's underline, which
// every label of a row is laid out for, whether or not it has them (so the
// row's labels share a baseline). About's tall button has room for a line.
const MarkCase kMarkCases[] = {
    { "ColorsSave", OpenColors, IDC_SAVE, { 1, 1, 2, 2 } },
    { "FormatOk", OpenFormat, DID_OK, { 1, 1, 2, 2 } },
    { "FormatHelpOk", OpenFormatHelp, DID_OK, { 1, 1, 2, 2 } },
    { "MenuHelp", OpenSelectionMenu, IDC_HELP, { 1, 1, 2, 2 } }, // the p's descender
    { "MenuColors", OpenSelectionMenu, IDC_MENU_COLORS, { 1, 1, 2, 2 } },
    { "AboutButton", OpenAbout, DID_OK, { 1, 2, 2, 2 } },
};

struct MarkOnADisplay {
    std::string name;
    const MarkCase* button;
    std::size_t display; // in kDisplays
};

std::vector<MarkOnADisplay> MarkCases()
{
    std::vector<MarkOnADisplay> out;
    for (const MarkCase& c : kMarkCases)
        for (std::size_t i = 0; i < std::size(kDisplays); ++i)
            out.push_back({ std::string(c.name) + kDisplays[i].name, &c, i });
    return out;
}

class FocusMark : public ::testing::TestWithParam<MarkOnADisplay> {
protected:
    void SetUp() override { StartAt(app, display().dpi); }
    const Display& display() const { return kDisplays[GetParam().display]; }
    int L() const { return display().line; }
    HeadlessApp app { { 1920, 1080 } };
};

// The button's pels without the focus, with it, and pressed with it by the
// space bar. Inside the heavy rim and the bevel (three lines in) the first
// shows the label alone; what the focus changes there is the mark; the
// label stands where it stood. Between the mark and the ink, and between
// the mark and the bevel, stands a gap of half a line at least (none at
// one-pel lines, where the mark runs right above the capitals): from 144
// dpi on, the mark touches neither. A press moves the label no nearer.
TEST_P(FocusMark, KeepsOffTheLabelsInkAndTheBevel)
{
    const MarkCase& c = *GetParam().button;
    Picture plain, focused, pressed;
    ASSERT_EQ(app.run(c.open()
                  + std::vector<Step> {
                      Do([&](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Dialog()); }),
                      Do([&](HeadlessBackend& d) { plain = PictureOf(d, Control(c.button)); }),
                      Do([&](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Control(c.button)); }),
                      Do([&](HeadlessBackend& d) { focused = PictureOf(d, Control(c.button)); }),
                      [](HeadlessBackend& d) { d.pressKey(VK_SPACE, " "); },
                      Do([&](HeadlessBackend& d) { pressed = PictureOf(d, Control(c.button)); }),
                      // The focus leaving takes the press with it: no click.
                      Do([&](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Dialog()); }),
                      [](HeadlessBackend& d) { d.releaseKey(VK_SPACE); },
                  }),
        0);
    ASSERT_EQ(focused.pels.size(), plain.pels.size());
    ASSERT_EQ(pressed.pels.size(), plain.pels.size());
    const LONG in = 3 * L(), ground = L() / 2;
    PelBox ink, mark;
    std::vector<bool> marked(plain.pels.size());
    bool onGroundOnly = true;
    for (LONG y = in; y < plain.cy - in; ++y)
        for (LONG x = in; x < plain.cx - in; ++x) {
            if (plain.at(x, y) != kFace)
                ink.add(x, y);
            if (focused.at(x, y) != plain.at(x, y)) {
                mark.add(x, y);
                marked[static_cast<std::size_t>(y * plain.cx + x)] = true;
                onGroundOnly = onGroundOnly && focused.at(x, y) == kBlack && plain.at(x, y) == kFace;
            }
        }
    ASSERT_FALSE(ink.empty()) << "no label";
    ASSERT_FALSE(mark.empty()) << "no focus mark";
    EXPECT_TRUE(onGroundOnly) << "the focus moved the label, or the mark is not black";
    // The mark's top-left dot is whole: its side is the dots'.
    int dot = 0;
    while (mark.top + dot < mark.bottom && focused.at(mark.left, mark.top + dot) == kBlack)
        ++dot;
    EXPECT_EQ(dot, c.dots[GetParam().display]) << "the mark's dots";
    EXPECT_TRUE(DottedInLines(RunsIn(focused, mark.left, mark.top, 1, 0, mark.right - mark.left), kFace, dot))
        << "the mark's top edge";
    EXPECT_TRUE(DottedInLines(RunsIn(focused, mark.left, mark.top, 0, 1, mark.bottom - mark.top), kFace, dot))
        << "the mark's left edge";

    auto keepsOff = [&](const PelBox& label, const char* state) {
        EXPECT_GE(label.left - (mark.left + dot), ground) << state << ": ink " << label << ", mark " << mark;
        EXPECT_GE(label.top - (mark.top + dot), ground) << state << ": ink " << label << ", mark " << mark;
        EXPECT_GE((mark.right - dot) - label.right, ground) << state << ": ink " << label << ", mark " << mark;
        EXPECT_GE((mark.bottom - dot) - label.bottom, ground) << state << ": ink " << label << ", mark " << mark;
    };
    keepsOff(ink, "at rest");
    EXPECT_GE(mark.left - in, ground) << "the bevel: mark " << mark;
    EXPECT_GE(mark.top - in, ground) << "the bevel: mark " << mark;
    EXPECT_GE((plain.cx - in) - mark.right, ground) << "the bevel: mark " << mark;
    EXPECT_GE((plain.cy - in) - mark.bottom, ground) << "the bevel: mark " << mark;

    // Pressed: the mark as it was, the label's ink no nearer it.
    PelBox pressedInk;
    bool markKept = true;
    for (LONG y = in; y < plain.cy - in; ++y)
        for (LONG x = in; x < plain.cx - in; ++x) {
            if (marked[static_cast<std::size_t>(y * plain.cx + x)])
                markKept = markKept && pressed.at(x, y) == kBlack;
            else if (pressed.at(x, y) != kFace)
                pressedInk.add(x, y);
        }
    EXPECT_TRUE(markKept) << "the press changed the mark";
    keepsOff(pressedInk, "pressed");
}

INSTANTIATE_TEST_SUITE_P(Buttons, FocusMark, ::testing::ValuesIn(MarkCases()), CaseName);

} // namespace
} // namespace zorvik_test
