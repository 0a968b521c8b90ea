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

class GlyphCells {
public:
    // The glyphs of `chars` that differ from the last line's, when that line
    // was drawn with the same key, is still in the image and had the same
    // advances: those with a cell are copied into the image at once (the
    // pels that changed go into `damage`), and the boxes of the others come
    // back for the caller to draw with every step of the whole drawing
    // clipped to each, then to call drewBoxes. No boxes and no damage: the
    // line is already there. Nothing: the line must be drawn whole.
    [[gnu::hot]] std::optional<std::span<const DeviceRect>> redraw(const LineKey& key, std::u32string_view chars, Font& font,
        TopLevel& image, std::vector<DeviceRect>& damage);
    // After the boxes of redraw were drawn: the pels they changed go into
    // `damage`, and the cells of their new glyphs are kept.
    void drewBoxes(TopLevel& image, std::vector<DeviceRect>& damage);
    // After a whole drawing of the line: it is the one to compare with next,
    // and its glyphs' cells are kept.
    void drewWhole(const LineKey& key, std::u32string_view chars, Font& font, TopLevel& image);
    // Nothing drawn before is known to be in any image any more.
    void forget() { drawn_ = false; }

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
    };

    static bool contains(const Font::Ink& ink, int advance, int ascent, int descent);
    Overhang overhangOf(std::size_t index, const Font::Ink& ink) const;
    [[gnu::hot]] DeviceRect cellRect(std::size_t index) const;
    [[gnu::hot]] bool reaches(const std::vector<Overhang>& overhangs, const DeviceRect& cell, std::size_t except) const;
    [[gnu::hot]] bool isOverhang(const std::vector<Overhang>& overhangs, std::size_t index) const;
    bool mayKeep(std::size_t index) const;
    [[gnu::hot]] const Cell* find(char32_t ch) const;
    void keep(char32_t ch, std::size_t index, const TopLevel& image);
    [[gnu::hot]] void copy(const Cell& cell, std::size_t index, TopLevel& image, std::vector<DeviceRect>& damage);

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

    CellStyle style_;
    std::vector<Cell> cells_;
    std::vector<std::uint32_t> cellPels_;
    std::array<std::uint8_t, 128> asciiCell_ {}; // 1 + the index in cells_ of an ASCII character's cell, or 0
};

} // namespace pm
