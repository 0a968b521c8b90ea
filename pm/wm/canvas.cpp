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

void PsCanvas::frame(double x, double y, double w, double h, LONG colour) const
{
    if (w <= 0 || h <= 0)
        return;
    fill(x, y, w, 1, colour);
    fill(x, y + h - 1, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(x + w - 1, y, 1, h, colour);
}

void PsCanvas::dottedFrame(double x, double y, double w, double h) const
{
    if (!cr_ || w <= 1 || h <= 1)
        return;
    cairo_save(cr_);
    setColor(CLR_BLACK);
    const double dash[] = { 1, 1 };
    cairo_set_dash(cr_, dash, 2, 0);
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

namespace {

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
        it = cache.emplace(key, std::move(image)).first;
    }
    return it->second ? &*it->second : nullptr;
}

} // namespace

void PsCanvas::picture(ULONG type, ULONG id, double x, double y, double w, double h) const
{
    const Image* image = id ? ProgramImage(type, id) : nullptr;
    if (!cr_ || !image)
        return;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image->argb.data())), CAIRO_FORMAT_ARGB32,
        image->width, image->height, image->width * 4);
    cairo_save(cr_);
    // Shown whole, scaled to fit the control, centred, never blurred.
    const double scale = std::min(w / image->width, h / image->height);
    const double dw = image->width * scale;
    const double dh = image->height * scale;
    cairo_translate(cr_, x + std::floor((w - dw) / 2), y + std::floor((h - dh) / 2));
    cairo_scale(cr_, scale, scale);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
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
