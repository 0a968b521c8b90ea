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
    void setColor(LONG index) const;
    // Pel-exact shapes in the window's top-down pels.
    void fill(double x, double y, double w, double h, LONG colour) const;
    // A one-pel outline on the inside edge of the box.
    void frame(double x, double y, double w, double h, LONG colour) const;
    // The dotted focus outline.
    void dottedFrame(double x, double y, double w, double h) const;
    // The program's pointer or bitmap resource (RT_POINTER, RT_BITMAP), whole,
    // centred in the box, in the display's colours, at its own size or the
    // nearest whole multiple or fraction of it that fits (pel for pel, never
    // blended); nothing for one that is missing or does not decode.
    void picture(ULONG type, ULONG id, double x, double y, double w, double h) const;

private:
    cairo_t* cr_ = nullptr;
    LONG width_ = 0;
    LONG height_ = 0;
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
// The byte offsets at which each character of text (the locale's encoding)
// starts, and its end.
std::vector<std::size_t> CharacterStarts(std::string_view text);
// Whether the locale's text is UTF-8 (ASCII counts as UTF-8).
bool LocaleIsUtf8();
// Decodes text in the locale's encoding; bytes that do not decode give U+FFFD.
std::u32string DecodeText(std::string_view text);
// One code point of UTF-8 at i, moving i past it; nothing for a bad
// sequence, and i then moves past its first byte only.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// Text in the locale's encoding as UTF-8, for the desktop's clipboard.
std::string ToUtf8(std::string_view text);

} // namespace pm
