// The pictures of the dialogs on the headless desktop: the menu's bitmap and
// the program's icon in the Colours, About and Help dialogs sit on the
// dialog's face with no box behind them, centred, and pel for pel as drawn,
// with no colour blended between two of the artwork's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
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

constexpr std::uint32_t kFace = 0xFFCCCCCC;

// The sixteen colours as the screen shows them: the only ones a picture
// drawn from the standard table may leave on the screen.
const std::set<std::uint32_t> kDisplayColours = {
    0xFF000000, 0xFF000080, 0xFF008000, 0xFF008080, 0xFF800000, 0xFF800080, 0xFF808000, 0xFF808080,
    kFace, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF,
};

// Both artworks draw the clock face in a square of 30 x 30 pels.
constexpr int kFaceSize = 30;

struct PictureCase {
    const char* name;
    ULONG button; // of the menu; 0: the menu itself
    ULONG control;
};

class Picture : public ::testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override
    {
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
    }
    HeadlessApp app;
};

TEST_P(Picture, ShowsOnTheFaceCentredAndUnblended)
{
    const PictureCase c = GetParam();
    LONG cx = 0, cy = 0;
    std::vector<std::uint32_t> pels;
    const std::string shot = ::testing::TempDir() + "zorvik-picture-" + c.name + ".png";
    bool written = false;
    std::vector<Step> steps { Wait(10), OpenMenu() };
    if (c.button)
        steps.push_back(Click(c.button));
    steps.push_back(Do([&](HeadlessBackend& d) {
        const HWND control = Control(c.control);
        RECTL r {};
        WinQueryWindowRect(control, &r);
        cx = r.xRight;
        cy = r.yTop;
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x) {
                const auto at = ScreenPoint(control, x, y);
                pels.push_back(d.pixelAt(at.x, at.y));
            }
        written = d.writePng(shot);
    }));
    ASSERT_EQ(app.run(steps), 0);
    ASSERT_GT(cx, 0);
    ASSERT_EQ(pels.size(), static_cast<std::size_t>(cx * cy));

    // No pel but the sixteen: a smoothed scale or a fractional offset
    // would leave colours between two of the artwork's.
    std::vector<std::string> strange;
    for (std::size_t i = 0; i < pels.size(); ++i)
        if (!kDisplayColours.contains(pels[i]) && strange.size() < 5)
            strange.push_back(std::to_string(i % cx) + "," + std::to_string(i / cx));
    EXPECT_TRUE(strange.empty()) << "blended pels, first at " << strange.front();

    // What is not the face is the clock; the face shows all round it.
    LONG left = cx, right = -1, top = cy, bottom = -1;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            if (pels[static_cast<std::size_t>(y * cx + x)] != kFace) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no picture at all";
    EXPECT_GT(left, 0) << "a box behind the picture, or a picture cut at the edge";
    EXPECT_GT(top, 0);
    EXPECT_LT(right, cx - 1);
    EXPECT_LT(bottom, cy - 1);
    const LONG width = right - left + 1, height = bottom - top + 1;
    EXPECT_LE(std::abs(left - (cx - 1 - right)), 1) << "centred across";
    EXPECT_LE(std::abs(top - (cy - 1 - bottom)), 1) << "centred up and down";
    // The face at a whole step of its own size, the same across and down.
    EXPECT_EQ(width, height);
    EXPECT_TRUE(width % kFaceSize == 0 || kFaceSize % width == 0) << width << " pels for " << kFaceSize;
    EXPECT_TRUE(written) << shot;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Picture,
    ::testing::Values(PictureCase { "MenuBitmap", 0, BMP_MENU }, PictureCase { "ColorsIcon", IDC_MENU_COLORS, PTR_APP },
        PictureCase { "AboutIcon", IDC_MENU_ABOUT, PTR_APP }, PictureCase { "HelpIcon", IDC_HELP, PTR_APP }),
    CaseName);

} // namespace
} // namespace zorvik_test
