// The glyph cells: see glyph_cells.h. A tick that finds its changed glyphs'
// cells here touches no cairo, pixman or FreeType code: it compares the
// characters, then a few rows of the old and the new cells, and hands on
// the box of what changed, in its cell.
#include "glyph_cells.h"

#include <algorithm>
#include <cstring>

#include "changed_areas.h"
#include "font.h"

namespace pm {
namespace {

[[gnu::hot]] bool Inside(const DeviceRect& a, const DeviceRect& b)
{
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

[[gnu::hot]] std::uint32_t* PelAt(const TopLevel& image, int x, int y)
{
    return reinterpret_cast<std::uint32_t*>(image.data + static_cast<std::ptrdiff_t>(y) * image.stride) + x;
}

// Changes a few columns apart go out as one box: a request of its own costs
// the server more than a few pels sent again.
constexpr int kColumnGap = 8;

// Damage of the image's own pels; one next to the last becomes one with it.
void AddDamage(DamageList& damage, const DeviceRect& r)
{
    if (r.empty())
        return;
    if (Damage* previous = damage.last(); previous && !previous->tile) {
        DeviceRect& last = previous->rect;
        if (r.x - (last.x + last.width) < kColumnGap && last.x - (r.x + r.width) < kColumnGap
            && r.y < last.y + last.height + 1 && last.y < r.y + r.height + 1) {
            last = Union(last, r);
            return;
        }
    }
    damage.push(Damage { r });
}

// Where a row of pels differs from the same row before, as [first, last].
[[gnu::hot]] bool RowChange(const std::uint32_t* before, const std::uint32_t* now, int width, int& first, int& last)
{
    if (std::memcmp(before, now, static_cast<std::size_t>(width) * 4) == 0)
        return false;
    first = 0;
    while (before[first] == now[first])
        ++first;
    last = width - 1;
    while (before[last] == now[last])
        --last;
    return true;
}

// Grows a change box by one differing row.
[[gnu::hot]] void Widen(DeviceRect& box, int x0, int x1, int y)
{
    if (box.empty()) {
        box = { x0, y, x1 - x0, 1 };
        return;
    }
    box = Union(box, { x0, y, x1 - x0, 1 });
}

} // namespace

DeviceRect GlyphCells::cellRect(std::size_t index) const
{
    return { key_.penX + slots_[index].pen, top_, slots_[index].advance, height_ };
}

bool GlyphCells::reaches(const std::vector<Overhang>& overhangs, const DeviceRect& cell, std::size_t except) const
{
    return std::any_of(overhangs.begin(), overhangs.end(), [&](const Overhang& o) {
        return o.index != except && o.right > cell.x && o.left < cell.x + cell.width;
    });
}

bool GlyphCells::isOverhang(const std::vector<Overhang>& overhangs, std::size_t index) const
{
    return std::any_of(overhangs.begin(), overhangs.end(), [&](const Overhang& o) { return o.index == index; });
}

// Whether the image's cell of a glyph of the line just drawn holds what that
// glyph alone puts there.
bool GlyphCells::mayKeep(std::size_t index) const
{
    const DeviceRect cell = cellRect(index);
    return !cell.empty() && !isOverhang(overhangs_, index) && !reaches(overhangs_, cell, index)
        && Inside(cell, key_.area) && Inside(cell, key_.ground);
}

const GlyphCells::Cell* GlyphCells::find(char32_t ch) const
{
    if (ch < asciiCell_.size()) {
        const std::uint8_t slot = asciiCell_[ch];
        if (slot)
            return &cells_[slot - 1u];
    }
    for (const Cell& c : cells_)
        if (c.ch == ch)
            return &c;
    return nullptr;
}

void GlyphCells::keep(char32_t ch, std::size_t index, TopLevel& image)
{
    if (find(ch))
        return;
    settle(image);
    const DeviceRect r = cellRect(index);
    const std::size_t size = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (cellPels_.size() + size > kCellPels)
        return;
    // The whole room at once: no copy of the cells as they grow, and the
    // pages not yet filled take no memory.
    cellPels_.reserve(kCellPels);
    const std::size_t offset = cellPels_.size();
    for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint32_t* row = PelAt(image, r.x, y);
        cellPels_.insert(cellPels_.end(), row, row + r.width);
    }
    cells_.push_back(Cell { ch, r.width, offset });
    if (ch < asciiCell_.size() && cells_.size() <= 255)
        asciiCell_[ch] = static_cast<std::uint8_t>(cells_.size());
}

// A cell drawn at a glyph's place for the image to take later. What changes
// is where it differs from what the place shows now: a cell owed to it, the
// old glyph's cell (`was`, when the place shows that alone) or the image.
void GlyphCells::owe(const Cell& cell, const Cell* was, std::size_t index, TopLevel& image,
    DamageList& damage)
{
    const DeviceRect r = cellRect(index);
    const auto owed = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.index == index; });
    const std::uint32_t* before = PelAt(image, r.x, r.y);
    int beforeStride = image.stride / 4;
    if (owed != owed_.end() || was) {
        before = cellPels_.data() + (owed != owed_.end() ? owed->offset : was->offset);
        beforeStride = r.width;
    }
    const std::uint32_t* now = cellPels_.data() + cell.offset;
    DeviceRect changed {};
    for (int y = 0; y < r.height; ++y) {
        int first = 0;
        int last = 0;
        if (RowChange(before + static_cast<std::ptrdiff_t>(y) * beforeStride,
                now + static_cast<std::ptrdiff_t>(y) * r.width, r.width, first, last))
            Widen(changed, first, last + 1, y);
    }
    if (!changed.empty())
        damage.push(Damage { { r.x + changed.x, r.y + changed.y, changed.width, changed.height },
            now + static_cast<std::ptrdiff_t>(changed.y) * r.width + changed.x, r.width, generation_ });
    if (owed != owed_.end())
        owed->offset = cell.offset;
    else
        owed_.push_back(Owed { index, cell.offset });
    owedTo_ = &image;
}

void GlyphCells::pay(TopLevel& image)
{
    for (const Owed& o : owed_) {
        const DeviceRect r = cellRect(o.index);
        const std::uint32_t* from = cellPels_.data() + o.offset;
        for (int y = r.y; y < r.y + r.height; ++y, from += r.width)
            std::memcpy(PelAt(image, r.x, y), from, static_cast<std::size_t>(r.width) * 4);
    }
    owed_.clear();
    owedTo_ = nullptr;
    image.written = true;
}

void GlyphCells::imageGone(TopLevel& image)
{
    settle(image);
    if (&image == key_.image)
        drawn_ = false;
}

std::optional<std::span<const DeviceRect>> GlyphCells::redraw(const LineKey& key, std::u32string_view chars,
    Font& font, TopLevel& image, DamageList& damage)
{
    changes_.clear();
    boxes_.clear();
    boxed_.clear();
    if (!drawn_ || !(key == key_) || image.serial != serial_ || !image.data || chars.size() != chars_.size())
        return std::nullopt;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == chars_[i])
            continue;
        const Cell* cell = find(chars[i]);
        if ((cell ? cell->advance : font.advance(chars[i])) != slots_[i].advance)
            return std::nullopt; // the line's layout moves
        changes_.push_back(Change { i, cell, nullptr });
    }
    if (changes_.empty())
        return std::span<const DeviceRect> {};

    // The new line's overhangs: the old ones of the glyphs that stay, and
    // those of new glyphs that have no cell (a cell's glyph has none).
    const auto changedAt = [&](std::size_t index) {
        return std::any_of(changes_.begin(), changes_.end(), [&](const Change& c) { return c.index == index; });
    };
    newOverhangs_.clear();
    for (const Overhang& o : overhangs_)
        if (!changedAt(o.index))
            newOverhangs_.push_back(o);
    const int ascent = font.ascent();
    const int descent = font.descent();
    for (const Change& c : changes_)
        if (!c.cell)
            if (const Font::Ink ink = font.ink(chars[c.index]); !contains(ink, slots_[c.index].advance, ascent, descent))
                newOverhangs_.push_back(overhangOf(c.index, ink));

    // A changed glyph is drawn from its cell when the old one left no ink
    // outside that cell and no other glyph reaches into it; else in a box
    // that holds both glyphs' ink, which must lie in the ground so that
    // nothing of the old one shows through.
    for (Change& c : changes_) {
        const DeviceRect cell = cellRect(c.index);
        if (c.cell && !isOverhang(overhangs_, c.index) && !reaches(newOverhangs_, cell, c.index)
            && Inside(cell, key_.area) && Inside(cell, key_.ground)) {
            // The place shows the old glyph's cell when no other glyph
            // reached into it.
            if (!reaches(overhangs_, cell, c.index))
                c.was = find(chars_[c.index]);
            continue;
        }
        c.cell = nullptr;
        if (key_.ground.empty())
            return std::nullopt;
        const int pen = key_.penX + slots_[c.index].pen;
        std::optional<DeviceRect> both;
        for (const Font::Ink& ink : { font.ink(chars_[c.index]), font.ink(chars[c.index]) }) {
            if (ink.empty())
                continue;
            const DeviceRect box { pen + ink.left, key_.baseline + ink.top, ink.right - ink.left, ink.bottom - ink.top };
            if (!Inside(box, key_.ground))
                return std::nullopt; // the old glyph would show through
            both = both ? Union(*both, box) : box;
        }
        boxed_.push_back(c.index);
        if (!both)
            continue;
        const DeviceRect box = IntersectDeviceRects(*both, key_.area);
        if (box.empty())
            continue;
        // Neighbours that touch become one box: fewer passes.
        if (!boxes_.empty() && boxes_.back().x + boxes_.back().width >= box.x)
            boxes_.back() = Union(boxes_.back(), box);
        else
            boxes_.push_back(box);
    }

    // The boxes' pels before they are drawn, to tell what their drawing
    // changed; then the cells.
    before_.clear();
    if (!boxes_.empty())
        settle(image);
    for (const DeviceRect& b : boxes_)
        for (int y = b.y; y < b.y + b.height; ++y) {
            const std::uint32_t* row = PelAt(image, b.x, y);
            before_.insert(before_.end(), row, row + b.width);
        }
    for (const Change& c : changes_)
        if (c.cell)
            owe(*c.cell, c.was, c.index, image, damage);
    std::copy(chars.begin(), chars.end(), chars_.begin());
    overhangs_.swap(newOverhangs_);
    return std::span<const DeviceRect>(boxes_);
}

void GlyphCells::drewBoxes(TopLevel& image, DamageList& damage)
{
    std::size_t offset = 0;
    for (const DeviceRect& b : boxes_) {
        const PixelView before { reinterpret_cast<const std::uint8_t*>(before_.data() + offset), b.width, b.height,
            b.width * 4 };
        const PixelView now { reinterpret_cast<const std::uint8_t*>(PelAt(image, b.x, b.y)), b.width, b.height,
            image.stride };
        for (const DeviceRect& r : ChangedAreas(before, now, { 0, 0, b.width, b.height }))
            AddDamage(damage, { b.x + r.x, b.y + r.y, r.width, r.height });
        offset += static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
    }
    for (std::size_t index : boxed_)
        if (mayKeep(index))
            keep(chars_[index], index, image);
    boxes_.clear();
    boxed_.clear();
}

void GlyphCells::drewWhole(const LineKey& key, std::u32string_view chars, Font& font, TopLevel& image)
{
    // Another image's debt is paid while the line it is owed for is known.
    if (owedTo_ && owedTo_ != &image)
        pay(*owedTo_);
    settle(image);
    key_ = key;
    serial_ = image.serial;
    const int ascent = font.ascent();
    const int descent = font.descent();
    top_ = key.baseline - ascent;
    height_ = font.height();
    const CellStyle style { key.font, key.foreground, key.background, ascent, height_ };
    if (!(style == style_)) {
        style_ = style;
        ++generation_;
        cells_.clear();
        cellPels_.clear();
        asciiCell_.fill(0);
    }
    chars_.assign(chars);
    slots_.resize(chars.size());
    overhangs_.clear();
    int pen = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int advance = font.advance(chars[i]);
        slots_[i] = Slot { pen, advance };
        if (const Font::Ink ink = font.ink(chars[i]); !contains(ink, advance, ascent, descent))
            overhangs_.push_back(overhangOf(i, ink));
        pen += advance;
    }
    drawn_ = !key.area.empty() && image.data;
    if (!drawn_)
        return;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (mayKeep(i))
            keep(chars_[i], i, image);
}

bool GlyphCells::contains(const Font::Ink& ink, int advance, int ascent, int descent)
{
    return ink.empty() || (ink.left >= 0 && ink.right <= advance && ink.top >= -ascent && ink.bottom <= descent);
}

GlyphCells::Overhang GlyphCells::overhangOf(std::size_t index, const Font::Ink& ink) const
{
    const int pen = key_.penX + slots_[index].pen;
    // A glyph that leaves its cell only up or down still spoils its own.
    return Overhang { index, pen + std::min(ink.left, 0), pen + std::max(ink.right, slots_[index].advance) };
}

} // namespace pm
