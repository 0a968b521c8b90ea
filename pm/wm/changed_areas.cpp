// Where one picture differs from another: see changed_areas.h.
#include "changed_areas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pm {
namespace {

DeviceRect Clipped(const PixelView& pixels, const DeviceRect& r)
{
    const int x0 = std::max(0, r.x);
    const int y0 = std::max(0, r.y);
    const int x1 = std::min(pixels.width, r.x + r.width);
    const int y1 = std::min(pixels.height, r.y + r.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Unchanged columns or rows bridged rather than cut: a request of its own
// costs the server more than a few pels sent again.
constexpr int kColumnGap = 8;
constexpr int kRowGap = 2;

std::uint32_t PixelAt(const PixelView& v, int x, int y)
{
    std::uint32_t p = 0;
    std::memcpy(&p, v.data + static_cast<std::size_t>(y) * v.stride + static_cast<std::size_t>(x) * 4, 4);
    return p;
}

bool RowDiffers(const PixelView& a, const PixelView& b, int y, int x0, int x1)
{
    const std::size_t offset = static_cast<std::size_t>(x0) * 4;
    return std::memcmp(a.data + static_cast<std::size_t>(y) * a.stride + offset,
               b.data + static_cast<std::size_t>(y) * b.stride + offset, static_cast<std::size_t>(x1 - x0) * 4)
        != 0;
}

// Sets the flag of each column of row y, from x0 on, whose pel differs. A
// tick changes a few digits of a wide row: eight pels at a time are passed
// over with a few word compares, and only a block that differs is looked at
// pel by pel.
void MarkChangedColumns(const PixelView& a, const PixelView& b, int y, int x0, int x1, char* changed)
{
    const std::uint8_t* pa = a.data + static_cast<std::size_t>(y) * a.stride;
    const std::uint8_t* pb = b.data + static_cast<std::size_t>(y) * b.stride;
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        std::uint64_t wa[4];
        std::uint64_t wb[4];
        std::memcpy(wa, pa + static_cast<std::size_t>(x) * 4, 32);
        std::memcpy(wb, pb + static_cast<std::size_t>(x) * 4, 32);
        if (((wa[0] ^ wb[0]) | (wa[1] ^ wb[1]) | (wa[2] ^ wb[2]) | (wa[3] ^ wb[3])) == 0)
            continue;
        for (int k = x; k < x + 8; ++k)
            if (PixelAt(a, k, y) != PixelAt(b, k, y))
                changed[k - x0] = 1;
    }
    for (; x < x1; ++x)
        if (PixelAt(a, x, y) != PixelAt(b, x, y))
            changed[x - x0] = 1;
}

} // namespace

std::vector<DeviceRect> ChangedAreas(const PixelView& before, const PixelView& now, const DeviceRect& area)
{
    std::vector<DeviceRect> out;
    const DeviceRect a = Clipped(now, area);
    if (a.empty())
        return out;
    if (before.width != now.width || before.height != now.height || !before.data) {
        out.push_back(a);
        return out;
    }
    const int x1 = a.x + a.width;
    const int y1 = a.y + a.height;
    std::vector<char> changedColumn(static_cast<std::size_t>(a.width), 0);
    bool any = false;
    for (int y = a.y; y < y1; ++y) {
        if (!RowDiffers(before, now, y, a.x, x1))
            continue;
        any = true;
        MarkChangedColumns(before, now, y, a.x, x1, changedColumn.data());
    }
    if (!any)
        return out;

    const auto changed = [&](int x) { return changedColumn[static_cast<std::size_t>(x - a.x)] != 0; };
    for (int x = a.x; x < x1;) {
        if (!changed(x)) {
            ++x;
            continue;
        }
        const int bandStart = x;
        int bandEnd = x + 1;
        for (int k = bandEnd; k < x1 && k - bandEnd < kColumnGap; ++k)
            if (changed(k))
                bandEnd = k + 1;
        x = bandEnd;

        int top = -1;
        int bottom = -1;
        int left = 0;
        int right = 0;
        const auto emit = [&] {
            out.push_back({ left, top, right - left, bottom - top });
            top = -1;
        };
        for (int y = a.y; y < y1; ++y) {
            if (!RowDiffers(before, now, y, bandStart, bandEnd)) {
                if (top >= 0 && y - bottom >= kRowGap)
                    emit();
                continue;
            }
            int first = bandStart;
            while (PixelAt(before, first, y) == PixelAt(now, first, y))
                ++first;
            int last = bandEnd - 1;
            while (PixelAt(before, last, y) == PixelAt(now, last, y))
                --last;
            if (top < 0) {
                top = y;
                left = first;
                right = last + 1;
            } else {
                left = std::min(left, first);
                right = std::max(right, last + 1);
            }
            bottom = y + 1;
        }
        if (top >= 0)
            emit();
    }
    return out;
}

} // namespace pm
