// A bitmap static on the bare desktop: the picture keeps whole pels at every
// size of the control (its own size when it fits, a whole multiple when there
// is room, a whole fraction when there is not), centred, never blended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pm/controls/controls.h"
#include "pm/dialog.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using zorvik_test::PrintTo;

constexpr ULONG kBitmapId = 4242;
constexpr int kWidth = 8, kHeight = 4;
constexpr std::uint32_t kFace = 0xFFCCCCCC, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// The fixture's pel (x, y from the top): a checkerboard of single pels, the
// hardest edges a picture can have.
std::uint32_t ArtPel(int x, int y) { return (x + y) % 2 ? kBlue : kRed; }

void U16(std::vector<std::byte>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8 & 0xFF));
}
void U32(std::vector<std::byte>& out, std::uint32_t v)
{
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

// A bitmap array with one 4-bit entry of the standard table: blue is entry 9,
// red entry 12. Rows bottom-up, four bytes to a row.
std::vector<std::byte> CheckerBitmap()
{
    constexpr std::uint32_t offBits = 14 + 14 + 16 + 16 * 4;
    std::vector<std::byte> out;
    U16(out, 0x4142); // 'BA'
    U32(out, 14 + 14 + 16);
    U32(out, 0);
    U32(out, 0); // display size 0 x 0
    U16(out, 0x4D42); // 'BM'
    U32(out, 14 + 16);
    U32(out, 0); // hotspot
    U32(out, offBits);
    U32(out, 16); // the short info header: size, cx, cy, planes, bits
    U32(out, kWidth);
    U32(out, kHeight);
    U16(out, 1);
    U16(out, 4);
    const std::uint32_t table[16] = { 0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
        0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF };
    for (std::uint32_t rgb : table)
        U32(out, rgb);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; x += 2) {
            auto index = [&](int px) { return ArtPel(px, y) == kBlue ? 9u : 12u; };
            out.push_back(static_cast<std::byte>(index(x) << 4 | index(x + 1)));
        }
    }
    return out;
}

struct SizeCase {
    const char* name;
    LONG cx, cy;         // the control
    LONG shownX, shownY; // the picture on the screen
};

class PictureSize : public zorvik_test::PlatformFixture<::testing::TestWithParam<SizeCase>> {
protected:
    PictureSize()
        : PlatformFixture({ 200, 100 })
    {
    }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        static const std::vector<std::byte> bits = CheckerBitmap();
        static const pm::BinaryResource binaries[] = { { RT_BITMAP, kBitmapId, bits } };
        pm::SetProgramBinaries(binaries);
    }
};

TEST_P(PictureSize, KeepsWholePelsCentredInTheControl)
{
    const SizeCase c = GetParam();
    const pm::StaticControlData data { sizeof(pm::StaticControlData), kBitmapId };
    // The control's top-left corner at (10, 10) on the screen.
    const LONG left = 10, top = 10;
    const HWND stat = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE | SS_BITMAP, left, 100 - top - c.cy, c.cx,
        c.cy, NULLHANDLE, HWND_TOP, 1, const_cast<pm::StaticControlData*>(&data), nullptr);
    ASSERT_NE(stat, NULLHANDLE);
    Pump();

    LONG x0 = c.cx, x1 = -1, y0 = c.cy, y1 = -1;
    int strange = 0;
    for (LONG y = 0; y < c.cy; ++y)
        for (LONG x = 0; x < c.cx; ++x) {
            const std::uint32_t p = desktop->pixelAt(left + x, top + y);
            strange += p != kFace && p != kRed && p != kBlue;
            if (p != kFace) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    EXPECT_EQ(strange, 0) << "pels blended between red and blue, or with the face";
    ASSERT_GE(x1, x0) << "no picture";
    EXPECT_EQ(x1 - x0 + 1, c.shownX);
    EXPECT_EQ(y1 - y0 + 1, c.shownY);
    EXPECT_LE(std::abs(x0 - (c.cx - 1 - x1)), 1) << "centred across";
    EXPECT_LE(std::abs(y0 - (c.cy - 1 - y1)), 1) << "centred up and down";
    // Magnified, every pel of the artwork is a square of the same size.
    if (c.shownX >= kWidth) {
        const LONG k = c.shownX / kWidth;
        int wrong = 0;
        for (LONG y = y0; y <= y1; ++y)
            for (LONG x = x0; x <= x1; ++x)
                wrong += desktop->pixelAt(left + x, top + y)
                    != ArtPel(static_cast<int>((x - x0) / k), static_cast<int>((y - y0) / k));
        EXPECT_EQ(wrong, 0);
    }
    WinDestroyWindow(stat);
}

INSTANTIATE_TEST_SUITE_P(Controls, PictureSize,
    ::testing::Values(SizeCase { "ExactlyItsOwnSize", 8, 4, 8, 4 },
        SizeCase { "RoomButNotForTwice", 15, 7, 8, 4 },
        SizeCase { "Twice", 16, 8, 16, 8 },
        SizeCase { "ThreeTimesInAWideBox", 40, 13, 24, 12 },
        SizeCase { "OnePelTooNarrowHalves", 7, 4, 4, 2 },
        SizeCase { "OnePelTooLowHalves", 8, 3, 4, 2 },
        SizeCase { "AThird", 3, 2, 2, 1 }),
    zorvik_test::CaseName);

} // namespace
