// What each buffer of a surface lacks, and the copy of the core's pixels into
// one (its edge repeated where the buffer is larger, for the scale).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pm/wayland/buffer_damage.h"
#include "pm/wayland/wayland_buffers.h"

namespace {

using pm::DeviceRect;
using pm::wayland::BufferDamage;

TEST(BufferDamage, ANewBufferLacksThePictureWhole)
{
    BufferDamage d;
    d.reset(2, 100, 20);
    EXPECT_EQ(d.take(0, { 90, 0, 10, 20 }), (DeviceRect { 0, 0, 100, 20 }));
    d.add();
    EXPECT_EQ(d.take(2, {}), (DeviceRect { 0, 0, 100, 20 }));
}

TEST(BufferDamage, EachTickCopiesItsOwnChangeAndTheOneTheOtherBufferGot)
{
    BufferDamage d;
    d.reset(2, 100, 20);
    d.take(0, { 0, 0, 100, 20 });               // the first picture
    EXPECT_EQ(d.take(1, { 90, 0, 10, 20 }), (DeviceRect { 0, 0, 100, 20 })); // still whole: never filled
    // From now on a tick changes the last digit, and sometimes the one
    // before: each buffer takes the other's change along.
    EXPECT_EQ(d.take(0, { 90, 2, 10, 16 }), (DeviceRect { 90, 0, 10, 20 }));
    EXPECT_EQ(d.take(1, { 80, 2, 20, 16 }), (DeviceRect { 80, 2, 20, 16 }));
    EXPECT_EQ(d.take(0, { 90, 2, 10, 16 }), (DeviceRect { 80, 2, 20, 16 }));
    EXPECT_EQ(d.stale(0), (DeviceRect {}));
    EXPECT_EQ(d.stale(1), (DeviceRect { 90, 2, 10, 16 }));
}

TEST(BufferDamage, TheSameBufferAgainCopiesOnlyTheChange)
{
    // A compositor that lets go of a buffer at once gets the same one back.
    BufferDamage d;
    d.reset(2, 100, 20);
    d.take(0, { 0, 0, 100, 20 });
    EXPECT_EQ(d.take(0, { 10, 0, 5, 5 }), (DeviceRect { 10, 0, 5, 5 }));
    EXPECT_EQ(d.stale(1), (DeviceRect { 0, 0, 100, 20 }));
}

TEST(BufferDamage, AChangeIsHeldToThePicture)
{
    BufferDamage d;
    d.reset(2, 100, 20);
    d.filled(0);
    d.filled(1);
    EXPECT_EQ(d.take(0, { 95, 15, 50, 50 }), (DeviceRect { 95, 15, 5, 5 }));
    EXPECT_EQ(d.take(1, { -10, -10, 5, 5 }), (DeviceRect { 95, 15, 5, 5 }));
}

TEST(BufferDamage, ABufferFilledFromTheLatestLacksNothing)
{
    BufferDamage d;
    d.reset(3, 10, 10);
    d.filled(2);
    EXPECT_EQ(d.stale(2), (DeviceRect {}));
    EXPECT_EQ(d.take(2, { 1, 1, 1, 1 }), (DeviceRect { 1, 1, 1, 1 }));
}

TEST(CopyPixels, CopiesTheAreaAndRepeatsTheEdgeIntoALargerBuffer)
{
    // A 3 by 2 picture into a buffer of 4 by 4 (a scale of 2, made whole).
    const std::vector<std::uint32_t> picture { 1, 2, 3, 4, 5, 6 };
    const pm::PixelView view { reinterpret_cast<const std::uint8_t*>(picture.data()), 3, 2, 12 };
    std::vector<std::uint32_t> buffer(16, 0);
    pm::wayland::CopyPixels(view, { 0, 0, 1, 1 }, buffer.data(), 4, 4);
    EXPECT_EQ(buffer, (std::vector<std::uint32_t> { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    pm::wayland::CopyPixels(view, { 0, 0, 3, 2 }, buffer.data(), 4, 4);
    EXPECT_EQ(buffer, (std::vector<std::uint32_t> { 1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 4, 5, 6, 6 }));
    // A part away from the edges touches nothing past them.
    std::vector<std::uint32_t> other(16, 9);
    pm::wayland::CopyPixels(view, { 1, 0, 1, 1 }, other.data(), 4, 4);
    EXPECT_EQ(other, (std::vector<std::uint32_t> { 9, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 }));
    // A buffer smaller than the picture gets nothing.
    std::vector<std::uint32_t> small(4, 7);
    pm::wayland::CopyPixels(view, { 0, 0, 3, 2 }, small.data(), 2, 2);
    EXPECT_EQ(small, (std::vector<std::uint32_t>(4, 7)));
}

TEST(CopyTile, PutsATileAtItsPlaceAndRepeatsThePicturesEdgeOnlyWhereItReachesIt)
{
    // A 3 by 2 picture in a buffer of 4 by 4; tiles of 2 by 1 and 1 by 2.
    const std::vector<std::uint32_t> rowTile { 7, 8 };
    const pm::PixelView row { reinterpret_cast<const std::uint8_t*>(rowTile.data()), 2, 1, 8 };
    const std::vector<std::uint32_t> columnTile { 5, 6 };
    const pm::PixelView column { reinterpret_cast<const std::uint8_t*>(columnTile.data()), 1, 2, 4 };
    struct Case {
        const char* what;
        const pm::PixelView& tile;
        pm::DevicePoint at;
        std::vector<std::uint32_t> buffer;
    };
    const Case cases[] = {
        { "inside, away from the edges", row, { 0, 0 }, { 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "at the right edge", row, { 1, 0 }, { 0, 7, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "at the bottom edge", row, { 0, 1 }, { 0, 0, 0, 0, 7, 8, 0, 0, 7, 8, 0, 0, 7, 8, 0, 0 } },
        { "at both edges", column, { 2, 0 }, { 0, 0, 5, 5, 0, 0, 6, 6, 0, 0, 6, 6, 0, 0, 6, 6 } },
        { "partly left of the picture", row, { -1, 0 }, { 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "partly past the right edge", row, { 2, 0 }, { 0, 0, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "wholly outside", row, { 0, 5 }, std::vector<std::uint32_t>(16, 0) },
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> buffer(16, 0);
        pm::wayland::CopyTile(c.tile, c.at, { 3, 2 }, buffer.data(), 4, 4);
        EXPECT_EQ(buffer, c.buffer) << c.what;
    }
    // A buffer smaller than the picture gets nothing.
    std::vector<std::uint32_t> small(4, 9);
    pm::wayland::CopyTile(row, { 0, 0 }, { 3, 2 }, small.data(), 2, 2);
    EXPECT_EQ(small, (std::vector<std::uint32_t>(4, 9)));
}

} // namespace
