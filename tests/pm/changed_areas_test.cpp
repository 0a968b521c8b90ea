// What a drawing sends: the rectangles where a picture differs from what it
// was. Putting them onto the old picture must give the new one, and a small
// change must cost a small rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pm/backend.h"
#include "pm/wm/changed_areas.h"

namespace {

using pm::DeviceRect;
using pm::ChangedAreas;

struct Picture {
    int width;
    int height;
    std::vector<std::uint32_t> argb;
    Picture(int w, int h, std::uint32_t fill)
        : width(w)
        , height(h)
        , argb(static_cast<std::size_t>(w) * h, fill)
    {
    }
    std::uint32_t& at(int x, int y) { return argb[static_cast<std::size_t>(y) * width + x]; }
    pm::PixelView view() const
    {
        return { reinterpret_cast<const std::uint8_t*>(argb.data()), width, height, width * 4 };
    }
};

// Copies the rectangles of `to` onto `from`, as the server would get them.
void Apply(Picture& from, const Picture& to, const std::vector<DeviceRect>& rects)
{
    for (const DeviceRect& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                from.at(x, y) = to.argb[static_cast<std::size_t>(y) * to.width + x];
}

long Area(const std::vector<DeviceRect>& rects)
{
    long a = 0;
    for (const DeviceRect& r : rects)
        a += static_cast<long>(r.width) * r.height;
    return a;
}

bool Overlap(const DeviceRect& a, const DeviceRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(ChangedAreas, NothingChangedSendsNothing)
{
    const Picture p(200, 20, 0xFFFFFFFF);
    EXPECT_TRUE(ChangedAreas(p.view(), p.view(), { 0, 0, 200, 20 }).empty());
}

TEST(ChangedAreas, OneGlyphSizedChangeIsOneTightRectangle)
{
    const Picture before(200, 20, 0xFFFFFFFF);
    Picture after = before;
    for (int y = 5; y < 15; ++y)
        for (int x = 120; x < 127; ++x)
            after.at(x, y) = 0xFF000000 | static_cast<std::uint32_t>(x * y);
    const auto rects = ChangedAreas(before.view(), after.view(), { 0, 0, 200, 20 });
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (DeviceRect { 120, 5, 7, 10 }));
}

TEST(ChangedAreas, NearbyChangesShareARequestAndFarOnesDoNot)
{
    const Picture before(300, 20, 0xFFFFFFFF);
    Picture after = before;
    after.at(10, 4) = 0xFF000000;
    after.at(13, 6) = 0xFF000000; // a few columns and a row away: one rectangle
    after.at(250, 4) = 0xFF000000; // far: a rectangle of its own
    const auto rects = ChangedAreas(before.view(), after.view(), { 0, 0, 300, 20 });
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (DeviceRect { 10, 4, 4, 3 }));
    EXPECT_EQ(rects[1], (DeviceRect { 250, 4, 1, 1 }));
}

TEST(ChangedAreas, LooksOnlyInsideTheDamage)
{
    const Picture before(100, 10, 0xFFFFFFFF);
    Picture after = before;
    after.at(5, 5) = 0xFF000000;
    after.at(80, 5) = 0xFF000000;
    const auto rects = ChangedAreas(before.view(), after.view(), { 50, 0, 50, 10 });
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (DeviceRect { 80, 5, 1, 1 }));
    // Damage past the picture's edges is cut to them.
    EXPECT_EQ(ChangedAreas(before.view(), after.view(), { -20, -20, 500, 500 }).size(), 2u);
}

TEST(ChangedAreas, APictureOfAnotherSizeGoesWhole)
{
    const Picture before(100, 10, 0xFFFFFFFF);
    const Picture after(120, 10, 0xFFFFFFFF);
    const auto rects = ChangedAreas(before.view(), after.view(), { 0, 0, 120, 10 });
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (DeviceRect { 0, 0, 120, 10 }));
}

// Random changes of every shape, scattered and clustered: the rectangles put
// onto the old picture always give the new one, never overlap, never leave
// the damage, and cost no more than the changed bounding box.
TEST(ChangedAreas, AppliedTheyAlwaysGiveTheNewPicture)
{
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(random() % 90);
        const int h = 1 + static_cast<int>(random() % 30);
        Picture before(w, h, 0xFF202020);
        for (auto& p : before.argb)
            p = (random() % 4 == 0) ? 0xFFFFFFFF : 0xFF202020;
        Picture after = before;
        const int changes = static_cast<int>(random() % 40);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int i = 0; i < changes; ++i) {
            const int x = static_cast<int>(random() % w);
            const int y = static_cast<int>(random() % h);
            after.at(x, y) ^= 0x00010203u * (1 + static_cast<std::uint32_t>(random() % 50));
            if (after.at(x, y) != before.at(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        const DeviceRect damage { 0, 0, w, h };
        const auto rects = ChangedAreas(before.view(), after.view(), damage);
        Picture server = before;
        Apply(server, after, rects);
        ASSERT_EQ(server.argb, after.argb) << "round " << round;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const DeviceRect& r = rects[i];
            ASSERT_FALSE(r.empty());
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h) << "round " << round;
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                ASSERT_FALSE(Overlap(r, rects[j])) << "round " << round;
        }
        const long box = x1 < 0 ? 0 : static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1);
        ASSERT_LE(Area(rects), box) << "round " << round;
    }
}

} // namespace
