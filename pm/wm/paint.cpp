// Presentation spaces and text drawing. Every window draws into the cairo
// image of its top-level window; releasing the presentation space hands the
// drawn area to the backend, so what reaches the screen is always a finished
// picture and a tick never flickers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "font.h"
#include "fonts.h"
#include "frame.h"
#include "glyph_cells.h"
#include "pm/drawing.h"
#include "session.h"
#include "trace.h"

using pm::Session;
using pm::Window;

namespace pm {
namespace {

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Serials of what a top-level image holds: a new one for new pixels and
// for every drawing that the last line's glyph cells do not know about.
std::uint64_t NextSerial()
{
    static std::uint64_t serial = 0;
    return ++serial;
}

struct PresentationSpace {
    HPS handle = NULLHANDLE; // NULLHANDLE: the slot is free
    HWND hwnd = NULLHANDLE;
    HWND top = NULLHANDLE;
    std::uint64_t pixelsMade = 0; // the top-level image it draws on
    // Made when something draws with cairo: a tick that draws from glyph
    // cells needs none.
    std::unique_ptr<cairo_t, CairoDeleter> cr;
    POINTL origin {}; // the window's lower-left corner in its top-level window
    LONG topHeight = 0;
    RECTL clip {};                // window coordinates
    std::vector<DeviceRect> hidden; // children that the clip leaves out, device pels
    LONG backMix = BM_LEAVEALONE;
    LONG color = CLR_DEFAULT;
    // A space of WinGetPS whose only drawing was of a line's changed glyphs
    // knows the pels it changed: its release presents just those (none when
    // it drew nothing). Any other drawing, or a paint (which may be putting
    // back what the screen lost), presents the whole clip.
    bool mayNarrow = false;
    bool drewElsewhere = false;
    bool lent = false;                // its cairo context went to a caller that may draw anything with it
    DamageList changed; // device pels of the top-level image
};

// The spaces, live or free: a released space keeps its room, so getting a
// space for a tick allocates nothing.
[[gnu::hot]] std::vector<std::unique_ptr<PresentationSpace>>& Spaces()
{
    static std::vector<std::unique_ptr<PresentationSpace>> all;
    return all;
}

HPS nextPs = 0x5000;

[[gnu::hot]] PresentationSpace* FindPs(HPS hps)
{
    if (hps == NULLHANDLE)
        return nullptr;
    for (const auto& ps : Spaces())
        if (ps->handle == hps)
            return ps.get();
    return nullptr;
}

[[gnu::hot]] GlyphCells& LineCells()
{
    static GlyphCells cells;
    return cells;
}

[[gnu::hot]] RECTL Intersect(const RECTL& a, const RECTL& b)
{
    RECTL r { std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
        std::min(a.yTop, b.yTop) };
    if (r.xRight < r.xLeft)
        r.xRight = r.xLeft;
    if (r.yTop < r.yBottom)
        r.yTop = r.yBottom;
    return r;
}

[[gnu::hot]] DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b) { return IntersectDeviceRects(a, b); }

bool Overlap(const DeviceRect& a, const DeviceRect& b) { return !Intersect(a, b).empty(); }

// The part of a window that its ancestors leave visible, in its own coordinates.
[[gnu::hot]] RECTL VisibleArea(const Window& w)
{
    auto& s = Session::get();
    RECTL area { 0, 0, w.cx, w.cy };
    LONG dx = 0;
    LONG dy = 0;
    const Window* cur = &w;
    while (cur->parent != HWND_DESKTOP) {
        dx += cur->x;
        dy += cur->y;
        const Window* parent = s.find(cur->parent);
        if (!parent)
            break;
        const RECTL inside = parent->className == WC_FRAME ? FrameInterior(*parent)
                                                           : RECTL { 0, 0, parent->cx, parent->cy };
        area = Intersect(area, RECTL { inside.xLeft - dx, inside.yBottom - dy, inside.xRight - dx, inside.yTop - dy });
        cur = parent;
    }
    return area;
}

// A rectangle of the space's window in device pels of the top-level image.
[[gnu::hot]] DeviceRect DeviceOf(const PresentationSpace& ps, const RECTL& r)
{
    return { ps.origin.x + r.xLeft, ps.topHeight - (ps.origin.y + r.yTop), r.xRight - r.xLeft, r.yTop - r.yBottom };
}

// The image the space draws on; nothing once the window got new pixels
// (a new size), which the space no longer draws on.
[[gnu::hot]] TopLevel* ImageOf(const PresentationSpace& ps)
{
    Window* top = Session::get().find(ps.top);
    if (!top || !top->top || top->top->made != ps.pixelsMade || !top->top->data)
        return nullptr;
    return top->top.get();
}

// Where a space draws that has no image any more: its drawing is lost, as
// it would be on the pixels it was made for.
cairo_surface_t* Nowhere()
{
    static CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    return surface.get();
}

// The memory of an image, fit to be read or written directly.
[[gnu::hot]] void ReadyForDirectAccess(TopLevel& image)
{
    if (image.cairoDrew) {
        cairo_surface_flush(image.pixels.get());
        image.cairoDrew = false;
    }
}

cairo_t* Context(PresentationSpace& ps)
{
    TopLevel* image = ImageOf(ps);
    if (image) {
        LineCells().settle(*image);
        if (image->written) {
            cairo_surface_mark_dirty(image->pixels.get());
            image->written = false;
        }
        image->cairoDrew = true;
    }
    if (ps.cr)
        return ps.cr.get();
    ps.cr.reset(cairo_create(image ? image->pixels.get() : Nowhere()));
    cairo_t* cr = ps.cr.get();
    // Only a window that clips its children leaves them alone; any other
    // paints over them and they paint again after it.
    const DeviceRect whole = DeviceOf(ps, ps.clip);
    if (ps.hidden.empty()) {
        cairo_rectangle(cr, whole.x, whole.y, whole.width, whole.height);
    } else {
        const cairo_rectangle_int_t all { whole.x, whole.y, whole.width, whole.height };
        cairo_region_t* area = cairo_region_create_rectangle(&all);
        for (const DeviceRect& c : ps.hidden) {
            const cairo_rectangle_int_t child { c.x, c.y, c.width, c.height };
            cairo_region_subtract_rectangle(area, &child);
        }
        for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(area, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_region_destroy(area);
    }
    cairo_clip(cr);
    return cr;
}

// The context for a drawing that the glyph cells know nothing of: the image
// may change anywhere in the clip.
cairo_t* DrawElsewhere(PresentationSpace& ps)
{
    ps.drewElsewhere = true;
    if (TopLevel* image = ImageOf(ps))
        image->serial = NextSerial();
    return Context(ps);
}

[[gnu::hot]] HPS CreatePs(Window& w, const RECTL& clip)
{
    Window* top = nullptr;
    const POINTL origin = WindowOriginInTopLevel(w, &top);
    if (!top || !top->top)
        return NULLHANDLE;
    // A window that has never been shown still measures text and may draw:
    // its pixels are made now and kept for the first showing.
    if (!top->top->pixels)
        MakePixels(*top->top, std::max<LONG>(1, top->cx), std::max<LONG>(1, top->cy));
    PresentationSpace* ps = nullptr;
    for (const auto& slot : Spaces())
        if (slot->handle == NULLHANDLE) {
            ps = slot.get();
            break;
        }
    if (!ps)
        ps = Spaces().emplace_back(std::make_unique<PresentationSpace>()).get();
    ps->handle = nextPs++;
    ps->hwnd = w.hwnd;
    ps->top = top->hwnd;
    ps->pixelsMade = top->top->made;
    ps->origin = origin;
    ps->topHeight = top->cy;
    ps->clip = clip;
    ps->backMix = BM_LEAVEALONE;
    ps->color = CLR_DEFAULT;
    ps->mayNarrow = false;
    ps->drewElsewhere = false;
    ps->lent = false;
    ps->changed.clear();
    ps->hidden.clear();
    if (w.style & WS_CLIPCHILDREN) {
        auto& s = Session::get();
        for (HWND h : w.children)
            if (const Window* c = s.find(h); c && (c->style & WS_VISIBLE))
                ps->hidden.push_back(DeviceOf(*ps, RECTL { c->x, c->y, c->x + c->cx, c->y + c->cy }));
    }
    return ps->handle;
}

void Fill(cairo_t* cr, const PresentationSpace& ps, const RECTL& r, Rgb c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    const DeviceRect d = DeviceOf(ps, r);
    cairo_rectangle(cr, d.x, d.y, d.width, d.height);
    cairo_fill(cr);
}

void FillRect(PresentationSpace& ps, const RECTL& r, Rgb c) { Fill(DrawElsewhere(ps), ps, r, c); }

[[gnu::hot]] void PresentDevice(Window& top, const DeviceRect& damage)
{
    if (!top.top || !top.top->shown || !top.top->native || !top.top->data)
        return;
    TopLevel& image = *top.top;
    const DeviceRect d = Intersect(damage, DeviceRect { 0, 0, image.width, image.height });
    if (d.empty())
        return;
    LineCells().settle(image);
    ReadyForDirectAccess(image);
    const PixelView view { image.data, image.width, image.height, image.stride };
    Session::get().backend().present(image.native, view, d);
}

// A drawing's damage inside a clip: from the tile it is drawn in while the
// image does not hold it yet, else from the image.
[[gnu::hot]] void PresentDamage(Window& top, const Damage& d, const DeviceRect& clip)
{
    const DeviceRect r = Intersect(d.rect, clip);
    if (r.empty())
        return;
    if (!LineCells().holds(d) || !top.top || !top.top->shown || !top.top->native
        || !Session::get().backend().showsTiles()) {
        PresentDevice(top, r);
        return;
    }
    const std::uint32_t* first
        = d.tile + static_cast<std::ptrdiff_t>(r.y - d.rect.y) * d.tileStride + (r.x - d.rect.x);
    const PixelView tile { reinterpret_cast<const std::uint8_t*>(first), r.width, r.height, d.tileStride * 4 };
    Session::get().backend().presentTile(top.top->native, tile, DevicePoint { r.x, r.y });
}

// Hands the drawn area to the backend and forgets the presentation space.
[[gnu::hot]] BOOL ReleasePs(HPS hps)
{
    PresentationSpace* ps = FindPs(hps);
    if (!ps)
        return FALSE;
    ps->handle = NULLHANDLE;
    if (TopLevel* image = ImageOf(*ps)) {
        if (ps->lent)
            image->serial = NextSerial(); // its borrower may have drawn after any text
        if (ps->cr)
            image->cairoDrew = true;
    }
    ps->cr.reset();
    auto& s = Session::get();
    if (Window* top = s.find(ps->top)) {
        const RECTL area { ps->origin.x + ps->clip.xLeft, ps->origin.y + ps->clip.yBottom,
            ps->origin.x + ps->clip.xRight, ps->origin.y + ps->clip.yTop };
        if (ps->mayNarrow && !ps->drewElsewhere && !ps->changed.overflowed()) {
            const DeviceRect clip { area.xLeft, top->cy - area.yTop, area.xRight - area.xLeft, area.yTop - area.yBottom };
            for (const Damage& d : ps->changed)
                PresentDamage(*top, d, clip);
        } else {
            PresentTopLevel(*top, area);
        }
    }
    return TRUE;
}

// ---- Lines of text

// A line to draw: the text's rectangle and the box its glyphs fill, window
// coordinates.
struct TextLine {
    RECTL rect;
    RECTL box;
    ULONG flags;
    bool overpaint; // the box is filled with the background first
    Font& font;
    std::u32string_view chars;
    LONG foreground;
    LONG background;
};

// The whole drawing of a line, or its steps clipped to a box of whole pels.
void DrawLine(cairo_t* cr, const PresentationSpace& ps, const TextLine& line, const LineKey& key, const DeviceRect* box)
{
    cairo_save(cr);
    // Output stays inside the rectangle: a text too long for it is cut at
    // both edges alike when centred.
    const DeviceRect r = DeviceOf(ps, line.rect);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    if (box) {
        cairo_rectangle(cr, box->x, box->y, box->width, box->height);
        cairo_clip(cr);
    }
    if (line.flags & DT_ERASERECT)
        Fill(cr, ps, line.rect, key.background);
    if (line.overpaint)
        Fill(cr, ps, line.box, key.background);
    cairo_set_source_rgb(cr, key.foreground.r, key.foreground.g, key.foreground.b);
    if (box) // glyphs that reach no pel of the box would only cost their lookups
        line.font.draw(cr, key.penX, key.baseline, line.chars, box->x, box->x + box->width);
    else
        line.font.draw(cr, key.penX, key.baseline, line.chars);
    cairo_restore(cr);
}

// What the glyph cells leave to cairo: the boxes of changed glyphs that have
// no cell, or the whole line. Once the cells are filled a tick comes here
// only when its layout moves.
[[gnu::cold]] void DrawWithCairo(PresentationSpace& ps, const TextLine& line, const LineKey& key,
    std::optional<std::span<const DeviceRect>> boxes, TopLevel* image)
{
    auto& cells = LineCells();
    if (boxes) {
        cairo_t* cr = Context(ps);
        for (const DeviceRect& box : *boxes)
            DrawLine(cr, ps, line, key, &box);
        ReadyForDirectAccess(*image);
        cells.drewBoxes(*image, ps.changed);
        return;
    }
    DrawLine(DrawElsewhere(ps), ps, line, key, nullptr);
    if (image) {
        ReadyForDirectAccess(*image);
        cells.drewWhole(key, line.chars, line.font, *image);
    } else {
        cells.forget();
    }
}

[[gnu::hot]] void DrawText(PresentationSpace& ps, const TextLine& line)
{
    TopLevel* image = ImageOf(ps);
    LineKey key;
    key.image = image;
    key.font = &line.font;
    if (image)
        key.area = Intersect(Intersect(DeviceOf(ps, line.rect), DeviceOf(ps, ps.clip)),
            DeviceRect { 0, 0, image->width, image->height });
    if (line.flags & DT_ERASERECT)
        key.ground = DeviceOf(ps, line.rect);
    else if (line.overpaint)
        key.ground = DeviceOf(ps, line.box);
    key.penX = ps.origin.x + line.box.xLeft;
    key.baseline = ps.topHeight - (ps.origin.y + line.box.yBottom + line.font.descent());
    key.foreground = ColorOf(line.foreground, CLR_BLACK);
    key.background = ColorOf(line.background, CLR_WHITE);
    // A clip of several rectangles over the line (children left out) is
    // not one the cells can follow.
    if (image && (key.area.empty() || std::any_of(ps.hidden.begin(), ps.hidden.end(), [&](const DeviceRect& c) {
            return Overlap(c, key.area);
        })))
        image = nullptr;
    std::optional<std::span<const DeviceRect>> boxes;
    if (image) {
        ReadyForDirectAccess(*image);
        boxes = LineCells().redraw(key, line.chars, line.font, *image, ps.changed);
        if (image->written && ps.cr) {
            cairo_surface_mark_dirty(image->pixels.get());
            image->written = false;
        }
    }
    if (!boxes || !boxes->empty())
        DrawWithCairo(ps, line, key, boxes, image);
}

} // namespace

void ImageGoes(TopLevel& top) { LineCells().imageGone(top); }

void MakePixels(TopLevel& top, int width, int height)
{
    if (top.pixels)
        LineCells().imageGone(top);
    top.pixels.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_t* s = top.pixels.get();
    const bool made = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    top.data = made ? cairo_image_surface_get_data(s) : nullptr;
    top.width = made ? cairo_image_surface_get_width(s) : 0;
    top.height = made ? cairo_image_surface_get_height(s) : 0;
    top.stride = made ? cairo_image_surface_get_stride(s) : 0;
    top.made = top.serial = NextSerial();
    top.cairoDrew = false;
    top.written = false;
}

std::optional<PsPlacement> FindPresentationSpace(HPS hps)
{
    auto* ps = FindPs(hps);
    if (!ps)
        return std::nullopt;
    // Whoever asks for the context may draw anywhere in the clip, now or
    // until the space is released.
    cairo_t* cr = DrawElsewhere(*ps);
    ps->lent = true;
    return PsPlacement { cr, ps->hwnd, ps->origin, ps->topHeight };
}

void PresentTopLevel(Window& top, const RECTL& area)
{
    const RECTL a = Intersect(area, RECTL { 0, 0, top.cx, top.cy });
    if (a.xRight <= a.xLeft || a.yTop <= a.yBottom)
        return;
    PresentDevice(top, DeviceRect { a.xLeft, top.cy - a.yTop, a.xRight - a.xLeft, a.yTop - a.yBottom });
}

} // namespace pm

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* updateRect)
{
    pm::ApiCall api("WinBeginPaint");
    Window* w = Session::get().find(hwnd);
    if (!w)
        return NULLHANDLE;
    const RECTL update = w->invalid.value_or(RECTL { 0, 0, 0, 0 });
    w->invalid.reset();
    const RECTL clip = pm::Intersect(update, pm::VisibleArea(*w));
    if (updateRect)
        *updateRect = update;
    return pm::CreatePs(*w, clip);
}

BOOL WinEndPaint(HPS hps)
{
    pm::ApiCall api("WinEndPaint");
    return pm::ReleasePs(hps);
}

[[gnu::hot]] HPS WinGetPS(HWND hwnd)
{
    pm::ApiCall api("WinGetPS");
    Window* w = Session::get().find(hwnd);
    if (!w)
        return NULLHANDLE;
    const HPS hps = pm::CreatePs(*w, pm::VisibleArea(*w));
    if (auto* ps = pm::FindPs(hps))
        ps->mayNarrow = true;
    return hps;
}

[[gnu::hot]] BOOL WinReleasePS(HPS hps)
{
    pm::ApiCall api("WinReleasePS");
    return pm::ReleasePs(hps);
}

BOOL GpiErase(HPS hps)
{
    pm::ApiCall api("GpiErase");
    auto* ps = pm::FindPs(hps);
    if (!ps)
        return FALSE;
    ps->drewElsewhere = true;
    pm::FillRect(*ps, ps->clip, pm::ColorOf(CLR_BACKGROUND, CLR_WHITE));
    return TRUE;
}

[[gnu::hot]] BOOL GpiSetBackMix(HPS hps, LONG mix)
{
    pm::ApiCall api("GpiSetBackMix");
    auto* ps = pm::FindPs(hps);
    if (!ps)
        return FALSE;
    ps->backMix = mix;
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG color)
{
    auto* ps = pm::FindPs(hps);
    if (!ps)
        return FALSE;
    ps->color = color;
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color)
{
    auto* ps = pm::FindPs(hps);
    if (!ps || !rect)
        return FALSE;
    ps->drewElsewhere = true;
    pm::FillRect(*ps, *rect, pm::ColorOf(color, CLR_WHITE));
    return TRUE;
}

[[gnu::hot]] LONG WinDrawText(HPS hps, LONG count, PCSZ text, RECTL* rect, LONG foreground, LONG background, ULONG flags)
{
    pm::ApiCall api("WinDrawText",
        text ? std::string_view(text, count < 0 ? std::strlen(text) : static_cast<std::size_t>(count)) : std::string_view());
    auto* ps = pm::FindPs(hps);
    if (!ps || !text || !rect)
        return 0;
    Window* w = Session::get().find(ps->hwnd);
    if (!w)
        return 0;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    const auto& font = pm::FontFor(*w);
    static std::u32string chars; // its room is kept: a tick allocates nothing
    pm::DecodeText(std::string_view(text, length), chars);
    const LONG width = font->measure(chars);
    const LONG height = font->height();

    LONG x = rect->xLeft;
    if (flags & DT_CENTER)
        x = rect->xLeft + (rect->xRight - rect->xLeft - width) / 2;
    else if (flags & DT_RIGHT)
        x = rect->xRight - width;
    LONG y = rect->yTop - height;
    if (flags & DT_VCENTER)
        y = rect->yBottom + (rect->yTop - rect->yBottom - height) / 2;
    else if (flags & DT_BOTTOM)
        y = rect->yBottom;

    if (flags & DT_QUERYEXTENT) {
        *rect = RECTL { x, y, x + width, y + height };
        return static_cast<LONG>(length);
    }
    const pm::TextLine line { *rect, RECTL { x, y, x + width, y + height }, flags,
        ps->backMix == BM_OVERPAINT && width > 0, *font, chars, foreground, background };
    pm::DrawText(*ps, line);
    return static_cast<LONG>(length);
}

[[gnu::hot]] BOOL GpiQueryTextBox(HPS hps, LONG count, PCSZ text, LONG pointCount, POINTL* points)
{
    pm::ApiCall api("GpiQueryTextBox");
    auto* ps = pm::FindPs(hps);
    if (!ps || !points || count < 0 || (count > 0 && !text))
        return FALSE;
    Window* w = Session::get().find(ps->hwnd);
    if (!w)
        return FALSE;
    const auto& font = pm::FontFor(*w);
    const LONG width = count > 0 ? font->measure(std::string_view(text, static_cast<size_t>(count))) : 0;
    const POINTL box[TXTBOX_COUNT] = {
        { 0, font->ascent() },      // TXTBOX_TOPLEFT
        { 0, -font->descent() },    // TXTBOX_BOTTOMLEFT
        { width, font->ascent() },  // TXTBOX_TOPRIGHT
        { width, -font->descent() }, // TXTBOX_BOTTOMRIGHT
        { width, 0 },               // TXTBOX_CONCAT
    };
    for (LONG i = 0; i < std::min(pointCount, TXTBOX_COUNT); ++i)
        points[i] = box[i];
    return TRUE;
}
