// A tick draws again only the glyphs that changed. Whatever the format, the
// time or the desktop's text settings, what it leaves must be what a fresh
// paint of the whole window shows, pel for pel, tick after tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "support/case_name.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

std::vector<std::uint32_t> FramePixels(const HeadlessApp& app, HeadlessBackend& d)
{
    const auto id = app.frameSurface();
    return id ? d.surface(*id)->pixels : std::vector<std::uint32_t> {};
}

struct SweepCase {
    const char* name;
    const char* format;
    DATETIME start;
    int ticks;
    ULONG border;
    pm::FontRendering rendering;
};

class GlyphRedraw : public ::testing::TestWithParam<SweepCase> { };

TEST_P(GlyphRedraw, EveryTickLeavesWhatAFreshPaintShows)
{
    const SweepCase c = GetParam();
    HeadlessApp app;
    app.storeFormat(c.format);
    app.store("PUTINBORDER", &c.border, 4);
    app.setWallClock(c.start);
    app.setFontRendering(c.rendering);
    int compared = 0;
    std::vector<std::uint32_t> ticked;
    std::vector<Step> steps { Wait(10) };
    for (int i = 0; i < c.ticks; ++i) {
        steps.push_back([](HeadlessBackend& d) { d.advance(1000); });
        steps.push_back([&](HeadlessBackend& d) {
            ticked = FramePixels(app, d);
            // The time stands still until the next step: the paint draws
            // the same text from a clean ground.
            WinInvalidateRect(AppContext.hwndClient, nullptr, FALSE);
            d.poke();
        });
        steps.push_back([&, i](HeadlessBackend& d) {
            const std::vector<std::uint32_t> painted = FramePixels(app, d);
            ASSERT_FALSE(painted.empty());
            EXPECT_TRUE(ticked == painted) << "tick " << i + 1 << " left pels that a fresh paint does not show";
            ++compared;
            d.poke();
        });
    }
    ASSERT_EQ(app.run(steps), 0);
    EXPECT_EQ(compared, c.ticks);
}

constexpr DATETIME At(int hours, int minutes, int seconds);

// A tick hands the screen only the pels of the glyphs it drew again; a paint
// (after pels were lost, say) hands it the whole window.
TEST(GlyphRedraw, ATickPresentsOnlyTheChangedGlyphsAndAPaintTheWholeWindow)
{
    HeadlessApp app;
    app.setWallClock(At(12, 58, 50));
    long window = 0;
    long tick = 0;
    long minuteTick = 0;
    long paint = 0;
    int presentsBefore = 0;
    const auto presented = [&](HeadlessBackend& d) { return d.surface(*app.frameSurface())->presentedPels; };
    long before = 0;
    std::vector<Step> steps { Wait(10),
        [&](HeadlessBackend& d) {
            const auto& s = *d.surface(*app.frameSurface());
            window = static_cast<long>(s.spec.rect.width) * s.spec.rect.height;
            before = presented(d);
            d.advance(1000); // 12:58:51: one digit
        },
        [&](HeadlessBackend& d) {
            tick = presented(d) - before;
            before = presented(d);
            d.advance(8000); // 12:58:59
        },
        [&](HeadlessBackend& d) {
            before = presented(d);
            d.advance(1000); // 12:59:00: three digits
        },
        [&](HeadlessBackend& d) {
            minuteTick = presented(d) - before;
            before = presented(d);
            presentsBefore = d.surface(*app.frameSurface())->presents;
            WinInvalidateRect(AppContext.hwndClient, nullptr, FALSE);
            d.poke();
        },
        [&](HeadlessBackend& d) {
            paint = presented(d) - before;
            EXPECT_GT(d.surface(*app.frameSurface())->presents, presentsBefore);
            d.poke();
        } };
    ASSERT_EQ(app.run(steps), 0);
    ASSERT_GT(window, 0);
    EXPECT_GT(tick, 0);
    EXPECT_LT(tick * 10, window) << "a one-digit tick presented " << tick << " of " << window << " pels";
    EXPECT_GT(minuteTick, 0);
    EXPECT_LT(minuteTick * 10, window);
    EXPECT_GE(paint, window) << "a paint presented only " << paint << " of " << window << " pels";
}

constexpr DATETIME At(int hours, int minutes, int seconds)
{
    // 1993-06-01 was a Tuesday.
    return DATETIME { static_cast<UCHAR>(hours), static_cast<UCHAR>(minutes), static_cast<UCHAR>(seconds), 0, 1, 6,
        1993, 0, 2 };
}

const pm::FontRendering kDefaultText {};
const pm::FontRendering kSubpixelText { true, true, pm::HintStyle::Full, pm::SubpixelOrder::Rgb,
    pm::LcdFilter::Default };
const pm::FontRendering kVerticalSubpixelText { true, true, pm::HintStyle::Slight, pm::SubpixelOrder::Vbgr,
    pm::LcdFilter::Light };
const pm::FontRendering kUnhintedText { true, false, pm::HintStyle::Off, pm::SubpixelOrder::Grey, pm::LcdFilter::Off };
const pm::FontRendering kSharpText { false, true, pm::HintStyle::Full, pm::SubpixelOrder::Grey, pm::LcdFilter::Off };

// Across minutes, hours and midnight, where several digits and names change
// at once, for the formats whose lines keep or change their layout.
INSTANTIATE_TEST_SUITE_P(Sweeps, GlyphRedraw,
    ::testing::Values(
        SweepCase { "DefaultFormatOverAMinute", "%A, %B %d, at %I:%M:%S%p", At(12, 58, 50), 75, 0, kDefaultText },
        SweepCase { "DefaultFormatOverMidnight", "%A, %B %d, at %I:%M:%S%p", At(23, 59, 45), 20, 1, kDefaultText },
        SweepCase { "DigitsOnlyOverAnHour", "%H:%M:%S", At(9, 59, 30), 40, 0, kDefaultText },
        SweepCase { "SecondsEverywhere", "%S-%S %S.%S/%S:%S %M%S", At(10, 0, 55), 12, 0, kDefaultText },
        SweepCase { "SubpixelText", "%a %d %b %Y %H:%M:%S", At(7, 59, 55), 12, 0, kSubpixelText },
        SweepCase { "VerticalSubpixelText", "%H:%M:%S %a", At(7, 59, 55), 12, 0, kVerticalSubpixelText },
        SweepCase { "UnhintedText", "%H:%M:%S %a", At(7, 59, 55), 12, 0, kUnhintedText },
        SweepCase { "SharpText", "%a %d %b %Y %H:%M:%S", At(7, 59, 55), 12, 1, kSharpText },
        SweepCase { "LongFormat",
            "%A %d %B %Y, week %U, day %j of the year, %H:%M:%S in the %p: %S seconds past %M; "
            "%I o'clock, %S %S %S %S",
            At(11, 59, 57), 8, 0, kDefaultText }),
    CaseName);

} // namespace
} // namespace zorvik_test
