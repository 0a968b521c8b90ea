// The atlas of a tick's tiles: a tile is found again only at its own place
// with its own pels, and the atlas stops taking tiles at its bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pm/wayland/tile_atlas.h"

namespace {

using pm::DevicePoint;
using pm::DeviceRect;
using pm::PixelView;
using pm::wayland::KeyOf;
using pm::wayland::TileAtlas;

// A tile of width by height pels of `fill`, one pel of `mark` at (mx, my),
// in rows of `pad` more pels (a tile is a window into the core's cells).
struct Pels {
    Pels(int width, int height, std::uint32_t fill, int pad = 3)
        : w(width)
        , h(height)
        , stride(width + pad)
        , pels(static_cast<std::size_t>(stride) * height, fill)
    {
    }
    Pels& mark(int x, int y, std::uint32_t m)
    {
        pels[static_cast<std::size_t>(y) * stride + x] = m;
        return *this;
    }
    PixelView view() const { return PixelView { reinterpret_cast<const std::uint8_t*>(pels.data()), w, h, stride * 4 }; }
    int w;
    int h;
    int stride;
    std::vector<std::uint32_t> pels;
};

struct Memory {
    std::vector<std::uint32_t> pels = std::vector<std::uint32_t>(TileAtlas::kPels, 0xdeadbeef);
};

TEST(TileAtlas, ATileShownAgainIsFoundWithItsPelsKeptRowAfterRow)
{
    Memory m;
    TileAtlas atlas(m.pels);
    const Pels one = Pels(3, 2, 0xffffffff).mark(2, 1, 0xff000000);
    const Pels two = Pels(3, 2, 0xffffffff).mark(0, 0, 0xff000000);
    const auto a = atlas.add(KeyOf(one.view(), { 10, 4 }), one.view());
    const auto b = atlas.add(KeyOf(two.view(), { 10, 4 }), two.view());
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(atlas.find(KeyOf(one.view(), { 10, 4 }), one.view()), a);
    EXPECT_EQ(atlas.find(KeyOf(two.view(), { 10, 4 }), two.view()), b);
    EXPECT_EQ(atlas.tile(*b).key.rect, (DeviceRect { 10, 4, 3, 2 }));
    // Packed without the rows' padding, one tile after the other.
    const std::vector<std::uint32_t> kept(atlas.pels(*a), atlas.pels(*a) + 6);
    EXPECT_EQ(kept, (std::vector<std::uint32_t> { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,
                        0xff000000 }));
    EXPECT_EQ(atlas.pels(*b), atlas.pels(*a) + 6);
    EXPECT_EQ(atlas.usedPels(), 12u);
}

TEST(TileAtlas, TheSamePelsElsewhereOrOtherPelsInPlaceAreNotFound)
{
    Memory m;
    TileAtlas atlas(m.pels);
    const Pels digit = Pels(4, 4, 0xffffffff).mark(1, 1, 0xff000000);
    ASSERT_TRUE(atlas.add(KeyOf(digit.view(), { 20, 0 }), digit.view()));
    EXPECT_FALSE(atlas.find(KeyOf(digit.view(), { 28, 0 }), digit.view())); // the next cell
    const Pels other = Pels(4, 4, 0xffffffff).mark(2, 1, 0xff000000);
    EXPECT_FALSE(atlas.find(KeyOf(other.view(), { 20, 0 }), other.view()));
    // A key that claims pels it does not hold (a hash that collides) finds
    // nothing: the pels are compared too.
    EXPECT_FALSE(atlas.find(KeyOf(digit.view(), { 20, 0 }), other.view()));
    // Nor does a key whose size is not the tile's.
    EXPECT_FALSE(atlas.add(KeyOf(digit.view(), { 20, 0 }), Pels(4, 3, 0xffffffff).view()));
}

TEST(TileAtlas, TakesNoTilePastItsRoomOrItsCount)
{
    Memory m;
    {
        TileAtlas atlas(m.pels);
        // Tiles of a quarter of the room: the fifth finds none.
        const int side = 64;
        static_assert(TileAtlas::kPels == 4u * 64 * 64);
        for (std::uint32_t i = 0; i < 4; ++i) {
            const Pels p(side, side, i);
            ASSERT_TRUE(atlas.add(KeyOf(p.view(), { 0, 0 }), p.view())) << i;
        }
        const Pels last(1, 1, 7);
        EXPECT_FALSE(atlas.add(KeyOf(last.view(), { 0, 0 }), last.view()));
        EXPECT_EQ(atlas.size(), 4u);
    }
    {
        TileAtlas atlas(m.pels);
        for (std::uint32_t i = 0; i < TileAtlas::kMaxTiles; ++i) {
            const Pels p(1, 1, i);
            ASSERT_TRUE(atlas.add(KeyOf(p.view(), { 0, 0 }), p.view())) << i;
        }
        const Pels more(1, 1, 0xffff);
        EXPECT_FALSE(atlas.add(KeyOf(more.view(), { 0, 0 }), more.view()));
        // What it holds it still finds.
        const Pels first(1, 1, 0);
        EXPECT_EQ(atlas.find(KeyOf(first.view(), { 0, 0 }), first.view()), 0u);
    }
    {
        // Memory larger than its bound is used only up to the bound.
        std::vector<std::uint32_t> big(2 * TileAtlas::kPels);
        TileAtlas atlas(big);
        const Pels wide(129, 128, 1); // a column past the bound
        const Pels fits(128, 128, 1);
        EXPECT_FALSE(atlas.add(KeyOf(wide.view(), { 0, 0 }), wide.view()));
        EXPECT_TRUE(atlas.add(KeyOf(fits.view(), { 0, 0 }), fits.view()));
    }
}

TEST(TileKey, ComparesPlaceAndPels)
{
    const Pels a = Pels(2, 2, 5);
    const Pels b = Pels(2, 2, 5, 0); // the same pels in rows of no padding
    EXPECT_EQ(KeyOf(a.view(), { 1, 2 }), KeyOf(b.view(), { 1, 2 }));
    EXPECT_NE(KeyOf(a.view(), { 1, 2 }), KeyOf(a.view(), { 1, 3 }));
    EXPECT_NE(KeyOf(a.view(), { 1, 2 }), KeyOf(Pels(2, 2, 5).mark(1, 1, 6).view(), { 1, 2 }));
}

} // namespace
