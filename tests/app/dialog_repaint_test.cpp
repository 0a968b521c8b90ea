// Every dialog keeps showing all its controls whatever happens around it: a
// nested dialog over it, the activation moving to another window and back,
// the desktop losing the dialog's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/zorvik.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr std::uint32_t kDialogGround = 0xFFCCCCCC; // CLR_PALEGRAY

std::string TextOf(HWND hwnd)
{
    char text[256] = {};
    WinQueryWindowText(hwnd, sizeof text, text);
    return text;
}

// The pixels of each control of a dialog, as its surface shows them.
struct ControlPixels {
    HWND hwnd = NULLHANDLE;
    pm::DeviceRect rect; // in the surface
    std::vector<std::uint32_t> pixels;
};

struct DialogPicture {
    HWND dialog = NULLHANDLE;
    std::string title;
    std::vector<ControlPixels> controls;
};

std::vector<std::uint32_t> PixelsIn(const pm::headless::SurfaceState& s, const pm::DeviceRect& r)
{
    std::vector<std::uint32_t> out;
    const int w = s.spec.rect.width;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            out.push_back(s.pixels[static_cast<std::size_t>(y) * w + x]);
    return out;
}

DialogPicture Picture(HeadlessBackend& d, HWND dialog)
{
    DialogPicture p;
    p.dialog = dialog;
    p.title = TextOf(dialog);
    const auto id = DialogSurface(d, p.title);
    if (!id)
        return p;
    const auto& s = *d.surface(*id);
    RECTL frame {};
    WinQueryWindowRect(dialog, &frame);
    for (HWND c = WinQueryWindow(dialog, QW_BOTTOM); c != NULLHANDLE; c = WinQueryWindow(c, QW_PREV)) {
        RECTL r {};
        WinQueryWindowRect(c, &r);
        POINTL origin { 0, 0 };
        WinMapWindowPoints(c, dialog, &origin, 1);
        ControlPixels cp;
        cp.hwnd = c;
        cp.rect = pm::DeviceRect { origin.x, frame.yTop - (origin.y + r.yTop), r.xRight, r.yTop };
        cp.pixels = PixelsIn(s, cp.rect);
        p.controls.push_back(std::move(cp));
    }
    return p;
}

// Checks that every control shows what it showed at first. The entry field
// may differ by its caret, one column of pels that blinks.
void ExpectSameControls(HeadlessBackend& d, const DialogPicture& first, const std::string& when)
{
    const DialogPicture now = Picture(d, first.dialog);
    ASSERT_EQ(now.controls.size(), first.controls.size()) << first.title << " " << when;
    for (std::size_t i = 0; i < first.controls.size(); ++i) {
        const auto& a = first.controls[i];
        const auto& b = now.controls[i];
        int differing = 0;
        for (std::size_t k = 0; k < a.pixels.size(); ++k)
            differing += a.pixels[k] != b.pixels[k];
        const bool hasCaret = a.hwnd == WinWindowFromID(first.dialog, IDC_FORMAT_ENTRY);
        EXPECT_LE(differing, hasCaret ? a.rect.height : 0)
            << first.title << ": control " << i << " \"" << TextOf(a.hwnd) << "\" " << when;
    }
}

struct DialogCase {
    const char* name;
    std::vector<ULONG> path; // buttons from the menu on; empty: the menu itself
    const char* title;
    int escapes; // to close it and whatever it lies on
};

const DialogCase kDialogs[] = {
    { "Menu", {}, "Selection Menu", 1 },
    { "Colors", { IDC_MENU_COLORS }, "Colors", 1 },
    { "Format", { IDC_MENU_INFO }, "Select Displayed Information", 1 },
    { "FormatHelp", { IDC_MENU_INFO, IDC_HELP }, "Selected Information Help", 2 },
    { "About", { IDC_MENU_ABOUT }, "About Zorvik!", 1 },
    { "Help", { IDC_HELP }, "Help with Zorvik!", 1 },
};

enum class Disturbance { ActivationAwayAndBack, PixelsLost, ClickOnTheClockAndBack };

struct RepaintCase {
    std::string name;
    DialogCase dialog;
    Disturbance disturbance;
};

std::vector<RepaintCase> AllCases()
{
    const std::pair<Disturbance, const char*> disturbances[] = {
        { Disturbance::ActivationAwayAndBack, "ActivationAwayAndBack" },
        { Disturbance::PixelsLost, "PixelsLost" },
        { Disturbance::ClickOnTheClockAndBack, "ClickOnTheClockAndBack" },
    };
    std::vector<RepaintCase> cases;
    for (const auto& d : kDialogs)
        for (const auto& [what, name] : disturbances)
            cases.push_back({ std::string(d.name) + name, d, what });
    return cases;
}

class DialogRepaint : public ::testing::TestWithParam<RepaintCase> {
protected:
    void SetUp() override
    {
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
    }
    // Opens the dialog of the case and takes its first picture.
    std::vector<Step> Open(const DialogCase& c)
    {
        std::vector<Step> steps { Wait(10), OpenMenu(), Wait(10) };
        for (ULONG button : c.path) {
            steps.push_back(Click(button));
            steps.push_back(Wait(10));
        }
        steps.push_back(Do([this, c](HeadlessBackend& d) {
            ASSERT_EQ(TextOf(Dialog()), c.title);
            first = Picture(d, Dialog());
            ASSERT_FALSE(first.controls.empty());
            // The picture itself must be whole: every control shows
            // something besides the dialog's ground.
            for (const auto& control : first.controls) {
                int drawn = 0;
                for (auto px : control.pixels)
                    drawn += px != kDialogGround;
                EXPECT_GT(drawn, 0) << c.title << ": \"" << TextOf(control.hwnd) << "\" blank on first show";
            }
        }));
        return steps;
    }
    std::vector<Step> Close(const DialogCase& c)
    {
        std::vector<Step> steps;
        for (int i = 0; i < c.escapes; ++i) {
            steps.push_back(Key(VK_ESC));
            steps.push_back(Wait(10));
        }
        return steps;
    }
    Step Expect(const std::string& when)
    {
        return Do([this, when](HeadlessBackend& d) { ExpectSameControls(d, first, when); });
    }
    HeadlessApp app;
    DialogPicture first;
};

TEST_P(DialogRepaint, AllControlsStayShown)
{
    const RepaintCase c = GetParam();
    std::vector<Step> disturb;
    switch (c.disturbance) {
    case Disturbance::ActivationAwayAndBack:
        disturb = {
            Do([](HeadlessBackend&) { WinSetActiveWindow(HWND_DESKTOP, AppContext.hwndFrame); }),
            Wait(10),
            Expect("while the clock is active"),
            Do([this](HeadlessBackend&) { WinSetActiveWindow(HWND_DESKTOP, first.dialog); }),
            Wait(10),
            Expect("when it is active again"),
        };
        break;
    case Disturbance::PixelsLost:
        disturb = {
            Do([this](HeadlessBackend& d) { d.damage(*DialogSurface(d, first.title)); }),
            Wait(10),
            Expect("after the desktop lost its pixels"),
            Do([this](HeadlessBackend& d) {
                int lost = 0;
                for (auto px : d.surface(*DialogSurface(d, first.title))->pixels)
                    lost += px == 0xFF3A6EA5; // the colour the desktop wiped it with
                EXPECT_EQ(lost, 0) << "parts of the surface were not shown again";
            }),
        };
        break;
    case Disturbance::ClickOnTheClockAndBack:
        // As a user would: a click on the clock (the modal dialog holds the
        // click back, but the clock comes to the front), then a click on
        // the dialog's title bar.
        disturb = {
            [](HeadlessBackend& d) {
                const auto frame = d.surface(d.stacking().front())->spec.rect;
                d.click(1, { frame.x + 2, frame.y + frame.height - 2 });
            },
            Wait(10),
            Do([](HeadlessBackend&) { EXPECT_EQ(Dialog(), AppContext.hwndFrame); }),
            Expect("while the clock is in front"),
            [this](HeadlessBackend& d) {
                const auto r = d.surface(*DialogSurface(d, first.title))->spec.rect;
                d.click(1, { r.x + r.width / 2, r.y + 4 });
            },
            Wait(10),
            Do([this](HeadlessBackend&) { EXPECT_EQ(Dialog(), first.dialog); }),
            Expect("after a click on its title bar"),
        };
        break;
    }
    ASSERT_EQ(app.run(Open(c.dialog) + disturb + Close(c.dialog)), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogRepaint, ::testing::ValuesIn(AllCases()), CaseName);

class NestedDialog : public DialogRepaint { };

// The format dialog's "Help" is the one dialog opened over another that
// stays open beneath it.
TEST_F(NestedDialog, TheFormatDialogShowsAllItsControlsDuringAndAfterItsHelp)
{
    const DialogCase format = kDialogs[2];
    std::vector<std::string> during;
    ASSERT_EQ(app.run(Open(format)
                  + std::vector<Step> {
                      Click(IDC_HELP),
                      Wait(10),
                      Do([&](HeadlessBackend&) { during.push_back(TextOf(Dialog())); }),
                      Expect("under its help"),
                      Key(VK_ESC),
                      Wait(10),
                      Do([&](HeadlessBackend&) { EXPECT_EQ(Dialog(), first.dialog); }),
                      Expect("after its help closed"),
                      Wait(2000),
                      Expect("a while after its help closed"),
                  }
                  + Close(format)),
        0);
    EXPECT_EQ(during, std::vector<std::string> { "Selected Information Help" });
}

} // namespace
} // namespace zorvik_test
