// What the built-in controls draw with (pm/drawing.h): the canvas on a
// presentation space, the colour table, fonts and the program's pictures.
#include "pm/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "font.h"
#include "fonts.h"
#include "image.h"
#include "pm/dialog.h"
#include "session.h"

namespace pm {

// ------------------------------------------------------------------ colours
namespace {

constexpr double kHalf = 128 / 255.0;
constexpr double kPale = 204 / 255.0;

// The logical colours from CLR_WHITE (-2) to CLR_PALEGRAY (15), in order.
constexpr Rgb kColours[] = {
    { 1, 1, 1 },             // CLR_WHITE
    { 0, 0, 0 },             // CLR_BLACK
    { 1, 1, 1 },             // CLR_BACKGROUND
    { 0, 0, 1 },             // CLR_BLUE
    { 1, 0, 0 },             // CLR_RED
    { 1, 0, 1 },             // CLR_PINK
    { 0, 1, 0 },             // CLR_GREEN
    { 0, 1, 1 },             // CLR_CYAN
    { 1, 1, 0 },             // CLR_YELLOW
    { 0, 0, 0 },             // CLR_NEUTRAL
    { kHalf, kHalf, kHalf }, // CLR_DARKGRAY
    { 0, 0, kHalf },         // CLR_DARKBLUE
    { kHalf, 0, 0 },         // CLR_DARKRED
    { kHalf, 0, kHalf },     // CLR_DARKPINK
    { 0, kHalf, 0 },         // CLR_DARKGREEN
    { 0, kHalf, kHalf },     // CLR_DARKCYAN
    { kHalf, kHalf, 0 },     // CLR_BROWN
    { kPale, kPale, kPale }, // CLR_PALEGRAY
};
static_assert(std::size(kColours) == CLR_PALEGRAY - CLR_WHITE + 1);

} // namespace

Rgb ColorOf(LONG index, LONG fallback)
{
    if (index >= CLR_WHITE && index <= CLR_PALEGRAY)
        return kColours[index - CLR_WHITE];
    // Not a logical colour: the role's default (text black, ground white).
    return fallback == CLR_BLACK ? Rgb { 0, 0, 0 } : Rgb { 1, 1, 1 };
}

// ------------------------------------------------------------------- canvas
PsCanvas::PsCanvas(HPS hps)
{
    const auto ps = FindPresentationSpace(hps);
    if (!ps)
        return;
    Window* w = Session::get().find(ps->hwnd);
    if (!w)
        return;
    cr_ = ps->cr;
    width_ = w->cx;
    height_ = w->cy;
    line_ = LineWidth();
    cairo_save(cr_);
    cairo_translate(cr_, ps->origin.x, ps->topHeight - ps->origin.y - w->cy);
}

PsCanvas::~PsCanvas()
{
    if (cr_)
        cairo_restore(cr_);
}

void PsCanvas::setColor(LONG index) const
{
    const Rgb c = ColorOf(index, CLR_BLACK);
    if (cr_)
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
}

void PsCanvas::fill(double x, double y, double w, double h, LONG colour) const
{
    if (!cr_ || w <= 0 || h <= 0)
        return;
    setColor(colour);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
}

void PsCanvas::frame(double x, double y, double w, double h, LONG colour) const { bevel(x, y, w, h, colour, colour); }

void PsCanvas::bevel(double x, double y, double w, double h, LONG topLeft, LONG bottomRight) const
{
    if (w <= 0 || h <= 0)
        return;
    // A box narrower than two lines is all rim.
    const double across = std::min<double>(line_, w), down = std::min<double>(line_, h);
    fill(x, y, w, down, topLeft);
    fill(x, y, across, h, topLeft);
    fill(x, y + h - down, w, down, bottomRight);
    fill(x + w - across, y, across, h, bottomRight);
}

// Every other square of the rim, as a checkerboard of line() squares lays
// them: a dash pattern stroked along the rim would put each dot half on one
// pel and half on the next, and the outline would show as a faint grey line
// instead of dots. The squares are counted from the box's top-left corner;
// the last one of a row or a column stands against the far edge, so that
// the right and bottom edges are whole lines too.
void PsCanvas::dottedFrame(double x, double y, double w, double h) const { dottedFrame(x, y, w, h, line_); }

void PsCanvas::dottedFrame(double x, double y, double w, double h, LONG side) const
{
    const long d = std::max<LONG>(1, side);
    if (!cr_ || w <= d || h <= d)
        return;
    setColor(CLR_BLACK);
    const auto cx = static_cast<long>(w), cy = static_cast<long>(h);
    // The last squares of a row and a column, where the far edges lie.
    const long right = (cx - d) / d, bottom = (cy - d) / d;
    auto dot = [&](long i, long j) {
        if ((i + j) % 2 != 0)
            return;
        const long px = i == right ? cx - d : i * d;
        const long py = j == bottom ? cy - d : j * d;
        cairo_rectangle(cr_, x + px, y + py, d, d);
    };
    for (long i = 0; i <= right; ++i) {
        dot(i, 0);
        dot(i, bottom);
    }
    for (long j = 1; j < bottom; ++j) {
        dot(0, j);
        dot(right, j);
    }
    cairo_fill(cr_);
}

namespace {

// The standard sixteen-colour table of a bitmap, entry by entry, and the
// display's colour of the same name.
struct StandardColour {
    std::uint32_t rgb;
    LONG colour;
};
constexpr StandardColour kStandardSixteen[] = {
    { 0x000000, CLR_BLACK }, { 0x000080, CLR_DARKBLUE }, { 0x008000, CLR_DARKGREEN }, { 0x008080, CLR_DARKCYAN },
    { 0x800000, CLR_DARKRED }, { 0x800080, CLR_DARKPINK }, { 0x808000, CLR_BROWN }, { 0x808080, CLR_DARKGRAY },
    { 0xC0C0C0, CLR_PALEGRAY }, { 0x0000FF, CLR_BLUE }, { 0x00FF00, CLR_GREEN }, { 0x00FFFF, CLR_CYAN },
    { 0xFF0000, CLR_RED }, { 0xFF00FF, CLR_PINK }, { 0xFFFF00, CLR_YELLOW }, { 0xFFFFFF, CLR_WHITE },
};

std::uint32_t Argb(Rgb c)
{
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// PM shows a picture in the display's own colours: on the sixteen-colour
// displays that its dialogs were drawn for, each colour of the standard
// table is the display's colour of that name. That is what puts a bitmap's
// pale grey ground on the dialog's face: the table's pale grey (C0C0C0) is
// not the face's (CCCCCC), and taken as it stands it shows as a grey box.
void InDisplayColours(Image& image)
{
    for (std::uint32_t& pel : image.argb) {
        if ((pel >> 24) != 0xFF)
            continue; // a pointer's see-through pels
        for (const StandardColour& s : kStandardSixteen)
            if ((pel & 0xFFFFFF) == s.rgb) {
                pel = Argb(ColorOf(s.colour, CLR_BLACK));
                break;
            }
    }
}

// Decoded once: a dialog shows its picture again each time it opens.
const Image* ProgramImage(ULONG type, ULONG id)
{
    static std::map<std::pair<ULONG, ULONG>, std::optional<Image>> cache;
    auto key = std::make_pair(type, id);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::optional<Image> image;
        if (const BinaryResource* r = FindProgramBinary(type, id))
            image = DecodeImage(type, r->data);
        if (image)
            InDisplayColours(*image);
        it = cache.emplace(key, std::move(image)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// A picture's size on the screen as a whole step of its own: its own size
// when it fits, else the largest whole multiple that fits, else the largest
// whole fraction. Any other scale would make some pels wider than others,
// or blend neighbours into colours the artwork never had.
struct Step {
    int times = 1;   // magnified this many times
    int divided = 1; // or reduced to one pel in this many
};

Step FittingStep(int width, int height, double w, double h)
{
    Step s;
    if (width <= w && height <= h) {
        while ((s.times + 1) * width <= w && (s.times + 1) * height <= h)
            ++s.times;
        return s;
    }
    while (width / (s.divided + 1) > 0 && height / (s.divided + 1) > 0
        && (width / s.divided > w || height / s.divided > h))
        ++s.divided;
    return s;
}

// The picture at that step, each pel taken whole from the artwork: the one
// under a magnified pel, the middle one of a reduced pel's square.
Image Resampled(const Image& image, Step s)
{
    Image out;
    out.width = image.width * s.times / s.divided;
    out.height = image.height * s.times / s.divided;
    out.argb.resize(static_cast<std::size_t>(out.width) * out.height);
    auto source = [&](int at) { return s.divided > 1 ? at * s.divided + s.divided / 2 : at / s.times; };
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.argb[static_cast<std::size_t>(y) * out.width + x]
                = image.argb[static_cast<std::size_t>(source(y)) * image.width + source(x)];
    return out;
}

} // namespace

void PsCanvas::picture(ULONG type, ULONG id, double x, double y, double w, double h) const
{
    const Image* image = id ? ProgramImage(type, id) : nullptr;
    if (!cr_ || !image)
        return;
    // At its own size it is drawn from the decoded picture itself.
    const Step step = FittingStep(image->width, image->height, w, h);
    std::optional<Image> resampled;
    if (step.times != 1 || step.divided != 1)
        resampled = Resampled(*image, step);
    const Image& shown = resampled ? *resampled : *image;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(shown.argb.data())), CAIRO_FORMAT_ARGB32,
        shown.width, shown.height, shown.width * 4);
    cairo_save(cr_);
    // Whole pels only: a fractional offset would blend each pel with its
    // neighbour as surely as a fractional scale.
    const double left = std::floor(x + (w - shown.width) / 2);
    const double top = std::floor(y + (h - shown.height) / 2);
    cairo_set_source_surface(cr_, s, left, top);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr_, left, top, shown.width, shown.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

// -------------------------------------------------------------------- fonts
ControlFont::ControlFont(std::shared_ptr<Font> font)
    : font_(std::move(font))
{
}

int ControlFont::ascent() const { return font_->ascent(); }
int ControlFont::descent() const { return font_->descent(); }
int ControlFont::height() const { return font_->height(); }
int ControlFont::measure(std::string_view text) const { return font_->measure(text); }

ControlFont::Ink ControlFont::ink(std::string_view text) const
{
    // Each glyph stands where drawing puts it: at the sum of the advances
    // before it.
    Ink box;
    int pen = 0;
    for (const char32_t ch : DecodeText(text)) {
        if (const Font::Ink g = font_->ink(ch); !g.empty()) {
            const Ink at { pen + g.left, g.top, pen + g.right, g.bottom };
            box = box.empty() ? at
                              : Ink { std::min(box.left, at.left), std::min(box.top, at.top),
                                    std::max(box.right, at.right), std::max(box.bottom, at.bottom) };
        }
        pen += font_->advance(ch);
    }
    return box;
}

int ControlFont::overhangLeft(std::string_view text) const
{
    if (text.empty())
        return 0;
    // The first character is in the first few bytes, whatever the encoding.
    const auto starts = CharacterStarts(text.substr(0, 8));
    const std::u32string chars = DecodeText(text.substr(0, starts[1]));
    if (chars.empty())
        return 0;
    const Font::Ink ink = font_->ink(chars.front());
    return ink.empty() ? 0 : std::max(0, -ink.left);
}

void ControlFont::draw(cairo_t* cr, double x, double baseline, std::string_view text) const
{
    font_->draw(cr, x, baseline, text);
}

ControlFont WindowFont(HWND hwnd)
{
    const Window* w = Session::get().find(hwnd);
    return ControlFont(w ? FontFor(*w) : FontNamed({}));
}

ControlFont NamedFont(const std::string& nameSize) { return ControlFont(FontNamed(nameSize)); }

// --------------------------------------------------------------------- text
std::vector<std::size_t> CharacterStarts(std::string_view text) { return Font::characterStarts(text); }

} // namespace pm
