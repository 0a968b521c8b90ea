// Presentation spaces and text drawing. Every window draws into the cairo
// image of its top-level window; releasing the presentation space hands the
// drawn area to the backend, so what reaches the screen is always a finished
// picture and a tick never flickers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "font.h"
#include "fonts.h"
#include "frame.h"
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

struct PresentationSpace {
    HWND hwnd = NULLHANDLE;
    HWND top = NULLHANDLE;
    std::unique_ptr<cairo_t, CairoDeleter> cr;
    POINTL origin {}; // the window's lower-left corner in its top-level window
    LONG topHeight = 0;
    RECTL clip {}; // window coordinates
    LONG backMix = BM_LEAVEALONE;
    LONG color = CLR_DEFAULT;
};

std::map<HPS, std::unique_ptr<PresentationSpace>>& spaces()
{
    static std::map<HPS, std::unique_ptr<PresentationSpace>> map;
    return map;
}

HPS nextPs = 0x5000;

PresentationSpace* findPs(HPS hps)
{
    auto it = spaces().find(hps);
    return it == spaces().end() ? nullptr : it->second.get();
}

RECTL intersect(const RECTL& a, const RECTL& b)
{
    RECTL r { std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
        std::min(a.yTop, b.yTop) };
    if (r.xRight < r.xLeft)
        r.xRight = r.xLeft;
    if (r.yTop < r.yBottom)
        r.yTop = r.yBottom;
    return r;
}

// The part of a window that its ancestors leave visible, in its own coordinates.
RECTL visibleArea(const Window& w)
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
        area = intersect(area, RECTL { inside.xLeft - dx, inside.yBottom - dy, inside.xRight - dx, inside.yTop - dy });
        cur = parent;
    }
    return area;
}

HPS createPs(Window& w, const RECTL& clip)
{
    Window* top = nullptr;
    const POINTL origin = WindowOriginInTopLevel(w, &top);
    if (!top || !top->top)
        return NULLHANDLE;
    // A window that has never been shown still measures text and may draw:
    // its pixels are made now and kept for the first showing.
    if (!top->top->pixels)
        top->top->pixels.reset(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max<LONG>(1, top->cx), std::max<LONG>(1, top->cy)));
    auto ps = std::make_unique<PresentationSpace>();
    ps->hwnd = w.hwnd;
    ps->top = top->hwnd;
    ps->origin = origin;
    ps->topHeight = top->cy;
    ps->clip = clip;
    ps->cr.reset(cairo_create(top->top->pixels.get()));
    // Device pels of the top-level image, rows top-down.
    auto device = [&](const RECTL& r) {
        return cairo_rectangle_int_t { origin.x + r.xLeft, top->cy - (origin.y + r.yTop), r.xRight - r.xLeft,
            r.yTop - r.yBottom };
    };
    const cairo_rectangle_int_t whole = device(clip);
    cairo_region_t* area = cairo_region_create_rectangle(&whole);
    // Only a window that clips its children leaves them alone; any other
    // paints over them and they paint again after it.
    if (w.style & WS_CLIPCHILDREN) {
        auto& s = Session::get();
        for (HWND h : w.children)
            if (const Window* c = s.find(h); c && (c->style & WS_VISIBLE)) {
                const cairo_rectangle_int_t child = device(RECTL { c->x, c->y, c->x + c->cx, c->y + c->cy });
                cairo_region_subtract_rectangle(area, &child);
            }
    }
    for (int i = 0, n = cairo_region_num_rectangles(area); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(area, i, &r);
        cairo_rectangle(ps->cr.get(), r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(area);
    cairo_clip(ps->cr.get());
    const HPS h = nextPs++;
    spaces().emplace(h, std::move(ps));
    return h;
}

void fillRect(PresentationSpace& ps, const RECTL& r, Rgb c)
{
    cairo_t* cr = ps.cr.get();
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, ps.origin.x + r.xLeft, ps.topHeight - (ps.origin.y + r.yTop), r.xRight - r.xLeft,
        r.yTop - r.yBottom);
    cairo_fill(cr);
}

// Hands the drawn area to the backend and forgets the presentation space.
BOOL releasePs(HPS hps)
{
    auto it = spaces().find(hps);
    if (it == spaces().end())
        return FALSE;
    std::unique_ptr<PresentationSpace> ps = std::move(it->second);
    spaces().erase(it);
    ps->cr.reset();
    auto& s = Session::get();
    if (Window* top = s.find(ps->top)) {
        const RECTL area { ps->origin.x + ps->clip.xLeft, ps->origin.y + ps->clip.yBottom,
            ps->origin.x + ps->clip.xRight, ps->origin.y + ps->clip.yTop };
        PresentTopLevel(*top, area);
    }
    return TRUE;
}

} // namespace

std::optional<PsPlacement> FindPresentationSpace(HPS hps)
{
    auto* ps = findPs(hps);
    if (!ps)
        return std::nullopt;
    return PsPlacement { ps->cr.get(), ps->hwnd, ps->origin, ps->topHeight };
}

void PresentTopLevel(Window& top, const RECTL& area)
{
    if (!top.top || !top.top->shown || !top.top->native || !top.top->pixels)
        return;
    const RECTL a = intersect(area, RECTL { 0, 0, top.cx, top.cy });
    if (a.xRight <= a.xLeft || a.yTop <= a.yBottom)
        return;
    cairo_surface_t* img = top.top->pixels.get();
    cairo_surface_flush(img);
    PixelView view { cairo_image_surface_get_data(img), cairo_image_surface_get_width(img),
        cairo_image_surface_get_height(img), cairo_image_surface_get_stride(img) };
    const DeviceRect damage { a.xLeft, top.cy - a.yTop, a.xRight - a.xLeft, a.yTop - a.yBottom };
    Session::get().backend().present(top.top->native, view, damage);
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
    const RECTL clip = pm::intersect(update, pm::visibleArea(*w));
    if (updateRect)
        *updateRect = update;
    return pm::createPs(*w, clip);
}

BOOL WinEndPaint(HPS hps)
{
    pm::ApiCall api("WinEndPaint");
    return pm::releasePs(hps);
}

HPS WinGetPS(HWND hwnd)
{
    pm::ApiCall api("WinGetPS");
    Window* w = Session::get().find(hwnd);
    if (!w)
        return NULLHANDLE;
    return pm::createPs(*w, pm::visibleArea(*w));
}

BOOL WinReleasePS(HPS hps)
{
    pm::ApiCall api("WinReleasePS");
    return pm::releasePs(hps);
}

BOOL GpiErase(HPS hps)
{
    pm::ApiCall api("GpiErase");
    auto* ps = pm::findPs(hps);
    if (!ps)
        return FALSE;
    pm::fillRect(*ps, ps->clip, pm::ColorOf(CLR_BACKGROUND, CLR_WHITE));
    return TRUE;
}

BOOL GpiSetBackMix(HPS hps, LONG mix)
{
    pm::ApiCall api("GpiSetBackMix");
    auto* ps = pm::findPs(hps);
    if (!ps)
        return FALSE;
    ps->backMix = mix;
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG color)
{
    auto* ps = pm::findPs(hps);
    if (!ps)
        return FALSE;
    ps->color = color;
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color)
{
    auto* ps = pm::findPs(hps);
    if (!ps || !rect)
        return FALSE;
    pm::fillRect(*ps, *rect, pm::ColorOf(color, CLR_WHITE));
    return TRUE;
}

LONG WinDrawText(HPS hps, LONG count, PCSZ text, RECTL* rect, LONG foreground, LONG background, ULONG flags)
{
    pm::ApiCall api("WinDrawText",
        text ? std::string_view(text, count < 0 ? std::strlen(text) : static_cast<std::size_t>(count)) : std::string_view());
    auto* ps = pm::findPs(hps);
    if (!ps || !text || !rect)
        return 0;
    Window* w = Session::get().find(ps->hwnd);
    if (!w)
        return 0;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    const std::string_view str(text, length);
    auto font = pm::FontFor(*w);
    const std::u32string chars = pm::DecodeText(str);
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

    cairo_t* cr = ps->cr.get();
    cairo_save(cr);
    // Output stays inside the rectangle: a text too long for it is cut at both
    // edges alike when centred.
    cairo_rectangle(cr, ps->origin.x + rect->xLeft, ps->topHeight - (ps->origin.y + rect->yTop),
        rect->xRight - rect->xLeft, rect->yTop - rect->yBottom);
    cairo_clip(cr);
    if (flags & DT_ERASERECT)
        pm::fillRect(*ps, *rect, pm::ColorOf(background, CLR_WHITE));
    if (ps->backMix == BM_OVERPAINT && width > 0)
        pm::fillRect(*ps, RECTL { x, y, x + width, y + height }, pm::ColorOf(background, CLR_WHITE));
    const pm::Rgb fg = pm::ColorOf(foreground, CLR_BLACK);
    cairo_set_source_rgb(cr, fg.r, fg.g, fg.b);
    font->draw(cr, ps->origin.x + x, ps->topHeight - (ps->origin.y + y + font->descent()), chars);
    cairo_restore(cr);
    return static_cast<LONG>(length);
}

BOOL GpiQueryTextBox(HPS hps, LONG count, PCSZ text, LONG pointCount, POINTL* points)
{
    pm::ApiCall api("GpiQueryTextBox");
    auto* ps = pm::findPs(hps);
    if (!ps || !points || count < 0 || (count > 0 && !text))
        return FALSE;
    Window* w = Session::get().find(ps->hwnd);
    if (!w)
        return FALSE;
    auto font = pm::FontFor(*w);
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
