// What the desktop learns about the clock's windows on the headless desktop:
// the program's icon on every managed surface, the window a dialog belongs
// to, a dialog closed by the desktop, and text drawn with the desktop's
// rendering settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pm/text/image.h"
#include "resources/binaries.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// Null stands for "no surface with this title", so one test can assert that a dialog is up and
// another that it has gone.
const pm::headless::SurfaceState* VisibleDialog(HeadlessBackend& d, const std::string& title)
{
    const auto id = DialogSurface(d, title);
    return id ? d.surface(*id) : nullptr;
}

// ------------------------------------------------------------------ the icon

TEST(ProgramIcon, TheFrameAndEachDialogCarryThePointerAsTheirIcon)
{
    HeadlessApp app;
    // Shared ownership keeps the images readable after the run, when the checks below compare
    // them.
    std::shared_ptr<const pm::ProgramIconImages> frameIcon, dialogIcon;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      frameIcon = d.surface(*app.frameSurface())->spec.icon;
                      d.poke();
                  },
                  OpenMenu(), Wait(10),
                  [&](HeadlessBackend& d) {
                      const auto* menu = VisibleDialog(d, "Selection Menu");
                      ASSERT_NE(menu, nullptr);
                      dialogIcon = menu->spec.icon;
                      d.poke();
                  },
                  Key(VK_ESC) }),
        0);
    ASSERT_TRUE(frameIcon);
    // This compares the pointers, not the pixels: a second decode with equal pixels would fail
    // here.
    EXPECT_EQ(dialogIcon, frameIcon) << "one decoded icon for every surface";

    // The reference is decoded here from the same resource bits, independently of the running
    // clock.
    const auto decoded = pm::DecodeImage(RT_POINTER, ptrAppBits);
    ASSERT_TRUE(decoded);
    // The order matters: the large image comes first, the small one second. The size is fatal
    // because both are indexed next, and the loops below rely on the 32 and 16 pel widths.
    ASSERT_EQ(frameIcon->size(), 2u);
    const pm::IconImage& large = (*frameIcon)[0];
    const pm::IconImage& small = (*frameIcon)[1];
    ASSERT_EQ(large.width, 32);
    ASSERT_EQ(large.height, 32);
    ASSERT_EQ(small.width, 16);
    ASSERT_EQ(small.height, 16);
    // The pointer's pixels are opaque or clear, so straight and premultiplied
    // agree pixel for pixel.
    EXPECT_EQ(large.argb, decoded->argb);

    // The small one: each pixel the mean of its 2x2 block, weighted by alpha.
    int translucent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Channel 0 is alpha, 1 to 3 are red, green and blue, matching the shifts 24, 16, 8
            // and 0.
            unsigned sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Small pixel (3,1) covers columns 6 and 7 of rows 2 and 3, that is indexes
                    // 70, 71, 102 and 103.
                    const std::uint32_t p = decoded->argb[static_cast<size_t>(2 * y + dy) * 32 + 2 * x + dx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (24 - 8 * c)) & 0xFF;
                }
            const std::uint32_t got = small.argb[static_cast<size_t>(y) * 16 + x];
            // Adding 2 rounds to the nearest: three opaque pixels of four give (765 + 2) / 4 =
            // 191.
            const unsigned alpha = (sum[0] + 2) / 4;
            ASSERT_EQ(got >> 24, alpha) << "at " << x << "," << y;
            // Only partly covered pixels tell averaging from plain copying, so they are counted
            // and at least one is demanded below.
            translucent += alpha > 0 && alpha < 255;
            // A wholly clear block is skipped: its alpha of 0 would be the divisor, and it has no
            // visible colour to compare.
            for (int c = 1; c < 4 && alpha > 0; ++c) {
                // The mean is premultiplied, so dividing by alpha makes it straight again. Two
                // opaque pixels of value 128 beside two clear ones give alpha 128 and a mean of
                // 64, then (64 * 255 + 64) / 128 = 128. The tolerance of 1 leaves room for another
                // way of rounding.
                const int want = static_cast<int>(((sum[c] + 2) / 4 * 255 + alpha / 2) / alpha);
                EXPECT_NEAR(static_cast<int>((got >> (24 - 8 * c)) & 0xFF), std::min(want, 255), 1)
                    << "channel " << c << " at " << x << "," << y;
            }
        }
    EXPECT_GT(translucent, 0) << "the outline's edge should be partly covered";
}

// ------------------------------------------------------- whose dialog it is

struct OwnerCase {
    const char* name;
    std::vector<ULONG> clicks; // from the open menu
    const char* title;
};

class DialogOwner : public ::testing::TestWithParam<OwnerCase> { };

TEST_P(DialogOwner, IsTheClocksFrameEvenWhenOpenedFromTheMenu)
{
    const OwnerCase& c = GetParam();
    HeadlessApp app;
    pm::SurfaceId frame = 0, owner = 0;
    bool ownerExists = false;
    std::vector<Step> steps { Wait(10), OpenMenu(), Wait(10) };
    for (ULONG id : c.clicks) {
        steps.push_back(Click(id));
        steps.push_back(Wait(10));
    }
    steps.push_back([&](HeadlessBackend& d) {
        frame = *app.frameSurface();
        const auto* dialog = VisibleDialog(d, c.title);
        ASSERT_NE(dialog, nullptr) << c.title << " is not open";
        owner = dialog->spec.transientFor;
        // Looked up while the dialog is still open, since the surfaces change as the run winds
        // down.
        ownerExists = d.surface(owner) != nullptr;
        d.poke();
    });
    // One Esc for each click: two for FormatHelp, none for Menu.
    for (size_t i = 0; i < c.clicks.size(); ++i)
        steps.push_back(Key(VK_ESC));
    ASSERT_EQ(app.run(steps), 0);
    // The owner must be the frame even for FormatHelp, which is opened by a button of another
    // dialog.
    EXPECT_EQ(owner, frame);
    EXPECT_TRUE(ownerExists);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogOwner,
    ::testing::Values(OwnerCase { "Menu", {}, "Selection Menu" },
        OwnerCase { "Colours", { IDC_MENU_COLORS }, "Colors" },
        OwnerCase { "Format", { IDC_MENU_INFO }, "Select Displayed Information" },
        OwnerCase { "FormatHelp", { IDC_MENU_INFO, IDC_HELP }, "Selected Information Help" }), CaseName);

TEST(DialogClosedByTheDesktop, IsCancelledAndTheClockRunsOn)
{
    // The X desktop reports a dialog destroyed by another client as a close
    // request for it.
    HeadlessApp app;
    // Both start false, so a run that never reaches the last step fails the checks.
    bool gone = false, clockShown = false;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Wait(10), Click(IDC_MENU_COLORS), Wait(10),
                  [](HeadlessBackend& d) {
                      // A missing dialog becomes 0, and the assertion then leaves the step before
                      // a close is requested for it.
                      const pm::SurfaceId id = DialogSurface(d, "Colors").value_or(0);
                      ASSERT_NE(id, 0u);
                      d.requestClose(id);
                  },
                  Wait(1100),
                  [&](HeadlessBackend& d) {
                      // The menu that led to the dialog must be gone as well, not just the dialog
                      // that was closed.
                      gone = VisibleDialog(d, "Colors") == nullptr && VisibleDialog(d, "Selection Menu") == nullptr;
                      clockShown = app.frameSurface().has_value();
                      d.poke();
                  } }),
        0);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(clockShown);
}

// ------------------------------------------------------------ text rendering

// The frame's pixels a second after a start with these settings.
std::vector<std::uint32_t> ClockPixels(const pm::FontRendering& rendering)
{
    HeadlessApp app;
    app.setFontRendering(rendering);
    std::vector<std::uint32_t> pixels;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value.
    EXPECT_EQ(app.run({ Wait(1100),
                  [&](HeadlessBackend& d) {
                      pixels = d.surface(*app.frameSurface())->pixels;
                      d.poke();
                  } }),
        0);
    return pixels;
}

bool Coloured(std::uint32_t p)
{
    // Red and blue are not compared directly. Steps of up to 8 still count as grey: 0x808890
    // passes as grey, 0x808990 is coloured.
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - g) > 8 || std::abs(g - b) > 8;
}

TEST(DrawnText, FollowsTheDesktopsRenderingSettings)
{
    // The default settings are the grey case; each of the other two runs changes a single field.
    const auto grey = ClockPixels({});
    const auto crisp = ClockPixels({ .antialias = false });
    const auto striped = ClockPixels({ .subpixelOrder = pm::SubpixelOrder::Rgb });
    // An empty list would satisfy the count of zero coloured pixels below without proving
    // anything.
    ASSERT_FALSE(grey.empty());

    const std::set<std::uint32_t> crispColours(crisp.begin(), crisp.end());
    // Equality demands both colours as well as the absence of others, so a blank frame fails too.
    EXPECT_EQ(crispColours, (std::set<std::uint32_t> { 0xFF000000, 0xFFFFFFFF }))
        << "without antialiasing only the text and its ground";
    const std::set<std::uint32_t> greyColours(grey.begin(), grey.end());
    EXPECT_GT(greyColours.size(), 4u) << "antialiased edges are shades between";
    EXPECT_EQ(std::count_if(grey.begin(), grey.end(), Coloured), 0) << "grey antialiasing stays grey";

    // Sub-pixel text has coloured fringes and stays opaque on our surfaces.
    EXPECT_GT(std::count_if(striped.begin(), striped.end(), Coloured), 10);
    EXPECT_EQ(std::count_if(striped.begin(), striped.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; }), 0);
}

} // namespace
} // namespace zorvik_test
