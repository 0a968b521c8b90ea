// How the platform's own controls draw: a cairo canvas on a presentation
// space, the colour table, a window's font and the program's pictures. The
// window manager implements all of it (pm/wm/canvas.cpp); the controls in
// pm/controls see nothing of the window manager but this and the calls.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"
#include "pm/utf8.h"

namespace pm {

// ------------------------------------------------------------------ colours
struct Rgb {
    double r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// A CLR_* index as red, green and blue; `fallback` (CLR_BLACK for text,
// anything else for grounds) answers for a value that is no colour.
Rgb ColorOf(LONG index, LONG fallback);

// ------------------------------------------------------------------- canvas
// A cairo context on a presentation space for the platform's own controls:
// (0, 0) is the window's top-left corner, y grows downwards, in pels, and the
// drawing is clipped to the space. Restores the context when it goes.
class PsCanvas {
public:
    explicit PsCanvas(HPS hps);
    ~PsCanvas();
    PsCanvas(const PsCanvas&) = delete;
    PsCanvas& operator=(const PsCanvas&) = delete;

    cairo_t* cr() const { return cr_; } // nullptr for an unknown space
    LONG width() const { return width_; }
    LONG height() const { return height_; }
    // The width of the display's lines in whole pels, as SV_CXBORDER gives
    // it: 1 at 96 dpi, more where the fonts are scaled up. Rims, outlines,
    // focus marks and the spaces that keep them apart are measured in it.
    LONG line() const { return line_; }
    void setColor(LONG index) const;
    // Pel-exact shapes in the window's top-down pels.
    void fill(double x, double y, double w, double h, LONG colour) const;
    // An outline one line() wide on the inside edge of the box.
    void frame(double x, double y, double w, double h, LONG colour) const;
    // The same with its top and left edges in one colour and its bottom and
    // right edges (the corners they share with the others too) in another:
    // a raised or a sunken edge.
    void bevel(double x, double y, double w, double h, LONG topLeft, LONG bottomRight) const;
    // The dotted focus outline on the inside edge of the box: dots one
    // line() square, a line() apart; or dots `side` pels square, where the
    // room is too short for a line.
    void dottedFrame(double x, double y, double w, double h) const;
    void dottedFrame(double x, double y, double w, double h, LONG side) const;
    // The program's pointer or bitmap resource (RT_POINTER, RT_BITMAP), whole,
    // centred in the box, in the display's colours, at its own size or the
    // nearest whole multiple or fraction of it that fits (pel for pel, never
    // blended); nothing for one that is missing or does not decode.
    void picture(ULONG type, ULONG id, double x, double y, double w, double h) const;

private:
    cairo_t* cr_ = nullptr;
    LONG width_ = 0;
    LONG height_ = 0;
    LONG line_ = 1;
};

// -------------------------------------------------------------------- fonts
class Font;

// A font as the controls measure and draw with it; text is in the locale's
// encoding.
class ControlFont {
public:
    explicit ControlFont(std::shared_ptr<Font> font);
    int ascent() const;
    int descent() const;
    int height() const;
    int measure(std::string_view text) const;
    // The pels that the text's ink may cover, from its pen position on the
    // baseline (y down), ends past the last pel: what a mark beside the text
    // keeps clear of. Empty for text that puts no ink.
    struct Ink {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    Ink ink(std::string_view text) const;
    // How far the ink of the text's first character may reach left of its
    // pen position, in pels (0 for none, as for most characters).
    int overhangLeft(std::string_view text) const;
    // The text's baseline starts at (x, baseline) in cr's coordinates, drawn
    // in cr's current source.
    void draw(cairo_t* cr, double x, double baseline, std::string_view text) const;

private:
    std::shared_ptr<Font> font_;
};

// The window's font: its PP_FONTNAMESIZE, else its parents', else the default.
ControlFont WindowFont(HWND hwnd);
// The font of a PP_FONTNAMESIZE value such as "10.Helv"; empty: the default.
ControlFont NamedFont(const std::string& nameSize);

// --------------------------------------------------------------------- text
// The decoders and encoders of UTF-8 and the locale's encoding are pm/utf8.h.
// The byte offsets at which each character of text (the locale's encoding)
// starts, and its end.
std::vector<std::size_t> CharacterStarts(std::string_view text);

} // namespace pm
