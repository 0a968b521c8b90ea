// Drawing a line of text again when only some of its glyphs change, as a
// clock's tick does: the last line drawn into a top-level window's image is
// remembered with where each glyph stands, and a glyph that changes is drawn
// from a cell (its pels, kept from an earlier drawing) or, failing that, by
// the whole drawing's steps clipped to the pels its ink can reach. Either
// way the result is the whole drawing's, pel for pel.
//
// A cell is the glyph's advance across and the line's height, in the ground
// that the drawing fills first. Its pels depend only on the character, the
// colours and the font's rendering when no glyph's ink crosses a cell's edge
// and every pen stands on a whole pel (the advances are whole pels): that is
// when a cell is kept and when it is used.
//
// A tick's cells go to the screen straight from where they are kept, and
// into the image only when something else needs the image (a drawing, a
// present of what the screen lost): a tick touches the pels of its glyphs
// alone, not the image's rows across them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font.h"
#include "pm/backend.h"
#include "pm/drawing.h"
#include "window.h"

namespace pm {

// How a line of text is drawn, in device pels of a top-level window's image
// (rows top-down): two drawings with equal keys put the glyph of a character
// at the same pen position into the same pels.
struct LineKey {
    const TopLevel* image = nullptr;
    const Font* font = nullptr;
    DeviceRect area;   // the pels the drawing can touch: its rectangle inside the clip and the image
    DeviceRect ground; // filled with the background before the glyphs; empty when nothing is
    int penX = 0;      // the first glyph's pen position
    int baseline = 0;
    Rgb foreground {};
    Rgb background {};
    friend bool operator==(const LineKey&, const LineKey&) = default;
};

// Pels to present: a rectangle of the image, or one whose pels the image
// does not hold yet and that come from a tile instead.
struct Damage {
    DeviceRect rect;                   // device pels of the image
    const std::uint32_t* tile = nullptr; // the rectangle's first pel in the tile; nullptr: the image's own
    int tileStride = 0;                // pels from one row of the tile to the next
    std::uint64_t generation = 0;      // of the cells the tile is in
};

// The damage of one drawing: a few rectangles kept in place (a tick's take
// no room of their own); past that many, the drawing presents its whole
// clip instead.
class DamageList {
public:
    void clear()
    {
        count_ = 0;
        overflowed_ = false;
    }
    void push(const Damage& d)
    {
        if (count_ < items_.size())
            items_[count_++] = d;
        else
            overflowed_ = true;
    }
    Damage* last() { return count_ ? &items_[count_ - 1] : nullptr; }
    bool overflowed() const { return overflowed_; }
    const Damage* begin() const { return items_.data(); }
    const Damage* end() const { return items_.data() + count_; }

private:
    std::array<Damage, 16> items_ {};
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

class GlyphCells {
public:
    // The glyphs of `chars` that differ from the last line's, when that line
    // was drawn with the same key, is still in the image and had the same
    // advances: those with a cell are drawn from it (the image owes them;
    // the pels that changed go into `damage`, as tiles of the cells), and
    // the boxes of the others come back for the caller to draw with every
    // step of the whole drawing clipped to each, then to call drewBoxes. No
    // boxes and no damage: the line is already there. Nothing: the line must
    // be drawn whole.
    [[gnu::hot]] std::optional<std::span<const DeviceRect>> redraw(const LineKey& key, std::u32string_view chars,
        Font& font, TopLevel& image, DamageList& damage);
    // After the boxes of redraw were drawn: the pels they changed go into
    // `damage`, and the cells of their new glyphs are kept.
    void drewBoxes(TopLevel& image, DamageList& damage);
    // After a whole drawing of the line: it is the one to compare with next,
    // and its glyphs' cells are kept.
    void drewWhole(const LineKey& key, std::u32string_view chars, Font& font, TopLevel& image);
    // Nothing drawn before is known to be in any image any more.
    void forget() { drawn_ = false; }

    // Puts what the image owes into it: before anything draws into the image
    // or reads it.
    [[gnu::hot]] void settle(TopLevel& image)
    {
        if (&image == owedTo_)
            pay(image);
    }
    // The image is going, or its pixels are made anew: it owes nothing, and
    // the line drawn into it is not there any more.
    void imageGone(TopLevel& image);
    // Whether the cells of a tile are still the ones it was taken from.
    bool holds(const Damage& d) const { return d.tile && d.generation == generation_; }

    // How many cells are kept (for tests).
    std::size_t cellCount() const { return cells_.size(); }

    // The pels kept for cells at most: a line in a large font, or one of many
    // characters, keeps the first that fit and draws the others.
    static constexpr std::size_t kCellPels = 16 * 1024;

private:
    struct Slot {
        int pen;     // from the line's first pen position
        int advance;
    };
    // A glyph whose ink leaves its cell (across or up and down), with the
    // device columns it reaches.
    struct Overhang {
        std::size_t index;
        int left;
        int right;
    };
    struct Cell {
        char32_t ch;
        int advance;
        std::size_t offset; // in cellPels_
    };
    // What a cell's pels depend on besides its character.
    struct CellStyle {
        const Font* font = nullptr;
        Rgb foreground {};
        Rgb background {};
        int ascent = 0;
        int height = 0;
        friend bool operator==(const CellStyle&, const CellStyle&) = default;
    };
    struct Change {
        std::size_t index;
        const Cell* cell; // nullptr: drawn in a box
        const Cell* was;  // the old glyph's cell, when its place shows that alone
    };
    // A cell drawn at a glyph's place of the line that the image lacks.
    struct Owed {
        std::size_t index;
        std::size_t offset; // the cell's, in cellPels_
    };

    static bool contains(const Font::Ink& ink, int advance, int ascent, int descent);
    Overhang overhangOf(std::size_t index, const Font::Ink& ink) const;
    [[gnu::hot]] DeviceRect cellRect(std::size_t index) const;
    [[gnu::hot]] bool reaches(const std::vector<Overhang>& overhangs, const DeviceRect& cell, std::size_t except) const;
    [[gnu::hot]] bool isOverhang(const std::vector<Overhang>& overhangs, std::size_t index) const;
    bool mayKeep(std::size_t index) const;
    [[gnu::hot]] const Cell* find(char32_t ch) const;
    void keep(char32_t ch, std::size_t index, TopLevel& image);
    [[gnu::hot]] void owe(const Cell& cell, const Cell* was, std::size_t index, TopLevel& image,
        DamageList& damage);
    void pay(TopLevel& image);

    // The line last drawn.
    bool drawn_ = false;
    LineKey key_;
    std::uint64_t serial_ = 0; // the image's serial when it was drawn
    int top_ = 0;              // its cells' top row
    int height_ = 0;
    std::u32string chars_;
    std::vector<Slot> slots_;
    std::vector<Overhang> overhangs_;
    // Room for redraw, kept from one to the next; and between redraw and
    // drewBoxes, the boxes left to draw, their pels before the drawing and
    // the glyphs drawn in them.
    std::vector<Overhang> newOverhangs_;
    std::vector<Change> changes_;
    std::vector<DeviceRect> boxes_;
    std::vector<std::uint32_t> before_;
    std::vector<std::size_t> boxed_;

    // What the image of the line lacks, a glyph's place at most once.
    std::vector<Owed> owed_;
    TopLevel* owedTo_ = nullptr;

    CellStyle style_;
    std::uint64_t generation_ = 0; // a new one whenever the cells are dropped
    std::vector<Cell> cells_;
    std::vector<std::uint32_t> cellPels_;
    std::array<std::uint8_t, 128> asciiCell_ {}; // 1 + the index in cells_ of an ASCII character's cell, or 0
};

} // namespace pm
