// Presentation spaces and text drawing. Every window draws into the cairo
// image of its top-level window; releasing the presentation space hands the
// drawn area to the backend, so what reaches the screen is always a finished
// picture and a tick never flickers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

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
    // A space of WinGetPS whose only drawing was of a line's changed glyphs
    // knows the pels it changed: its release presents just those (none when
    // it drew nothing). Any other drawing, or a paint (which may be putting
    // back what the screen lost), presents the whole clip.
    bool mayNarrow = false;
    bool drewElsewhere = false;
    std::vector<cairo_rectangle_int_t> changed; // device pels of the top-level image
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
        if (ps->mayNarrow && !ps->drewElsewhere) {
            for (const cairo_rectangle_int_t& r : ps->changed)
                PresentTopLevel(*top,
                    intersect(area, RECTL { r.x, top->cy - (r.y + r.height), r.x + r.width, top->cy - r.y }));
        } else {
            PresentTopLevel(*top, area);
        }
    }
    return TRUE;
}

// ---- Drawing only the glyphs that changed
//
// A clock's tick changes a digit or two of a line whose every other glyph
// stays where it was. When the last text drawn into a top-level image is
// still there pel for pel, and the new one has the same glyph advances in the
// same place, only the pels that a changed glyph's ink can reach are drawn
// again, with every step of the full drawing clipped to them: the result is
// the full drawing's, pel for pel. The changed pels must lie where the
// drawing fills its background, so that nothing of the old glyph shows
// through.

struct DrawnText {
    cairo_surface_t* image = nullptr;
    HWND hwnd = NULLHANDLE;
    POINTL origin {};
    LONG topHeight = 0;
    RECTL rect {};
    ULONG flags = 0;
    LONG backMix = BM_LEAVEALONE;
    Rgb foreground {};
    Rgb background {};
    std::weak_ptr<Font> font;
    LONG x = 0;
    LONG y = 0;
    std::u32string chars;
    std::vector<cairo_rectangle_t> clip; // the space's own, before the text's
    cairo_rectangle_int_t area {};       // the pels the drawing can touch
    std::vector<std::uint32_t> pels;     // those pels after it, row by row
};

std::optional<DrawnText>& lastText()
{
    static std::optional<DrawnText> last;
    return last;
}

bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A line's pels are kept as a copy, row by row, rather than a digest: the
// comparison is exact, and a copy and a compare of a line of text cost less
// than hashing it twice.
//
// The copy of area (row by row, in `pels`) brought up to date where the
// image changed in boxes, each inside area.
void updatePixels(cairo_surface_t* image, const cairo_rectangle_int_t& area,
    const std::vector<cairo_rectangle_int_t>& boxes, std::vector<std::uint32_t>& pels)
{
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (const cairo_rectangle_int_t& b : boxes)
        for (int y = b.y; y < b.y + b.height; ++y)
            std::memcpy(pels.data() + static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(area.width)
                    + static_cast<std::size_t>(b.x - area.x),
                data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(b.x) * 4,
                static_cast<std::size_t>(b.width) * 4);
}

// The pels of r (into out, whose room is reused).
void copyPixels(cairo_surface_t* image, const cairo_rectangle_int_t& r, std::vector<std::uint32_t>& out)
{
    out.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    updatePixels(image, r, { r }, out);
}

// Whether the image still holds the copy's pels.
bool holdsPixels(cairo_surface_t* image, const cairo_rectangle_int_t& r, const std::vector<std::uint32_t>& pels)
{
    if (pels.size() != static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height))
        return false;
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < r.height; ++y)
        if (std::memcmp(pels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width),
                data + static_cast<std::ptrdiff_t>(r.y + y) * stride + static_cast<std::ptrdiff_t>(r.x) * 4,
                static_cast<std::size_t>(r.width) * 4)
            != 0)
            return false;
    return true;
}

std::vector<cairo_rectangle_t> clipRectangles(cairo_t* cr)
{
    std::vector<cairo_rectangle_t> out;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status == CAIRO_STATUS_SUCCESS)
        out.assign(list->rectangles, list->rectangles + list->num_rectangles);
    else
        out.push_back({ -1, -1, -1, -1 }); // no list to compare: never the same
    cairo_rectangle_list_destroy(list);
    return out;
}

bool sameRects(const std::vector<cairo_rectangle_t>& a, const std::vector<cairo_rectangle_t>& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](const cairo_rectangle_t& p, const cairo_rectangle_t& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
           });
}

struct DeviceBox {
    double x0, y0, x1, y1;
    bool inside(const DeviceBox& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

// The pels to draw again for `now` over `last`, or nothing when the whole
// text must be drawn; an empty list when nothing changed.
std::optional<std::vector<DeviceBox>> changedGlyphs(const DrawnText& last, const DrawnText& now, Font& font,
    double penX, double baseline, const std::optional<DeviceBox>& filled)
{
    if (last.image != now.image || last.hwnd != now.hwnd || last.origin.x != now.origin.x
        || last.origin.y != now.origin.y || last.topHeight != now.topHeight
        || std::tie(last.rect.xLeft, last.rect.yBottom, last.rect.xRight, last.rect.yTop)
            != std::tie(now.rect.xLeft, now.rect.yBottom, now.rect.xRight, now.rect.yTop)
        || last.flags != now.flags || last.backMix != now.backMix || !(last.foreground == now.foreground)
        || !(last.background == now.background) || last.font.lock().get() != &font || last.x != now.x
        || last.y != now.y || last.chars.size() != now.chars.size() || !sameRects(last.clip, now.clip)
        || last.area.x != now.area.x || last.area.y != now.area.y || last.area.width != now.area.width
        || last.area.height != now.area.height || !filled)
        return std::nullopt;
    std::vector<DeviceBox> boxes;
    double pen = penX;
    for (std::size_t i = 0; i < now.chars.size(); ++i) {
        const char32_t was = last.chars[i];
        const char32_t is = now.chars[i];
        const int advance = font.advance(is);
        if (font.advance(was) != advance)
            return std::nullopt; // the line's layout moves
        if (was != is) {
            std::optional<DeviceBox> both;
            for (const Font::Ink& ink : { font.ink(was), font.ink(is) }) {
                if (ink.empty())
                    continue;
                const DeviceBox box { pen + ink.left, baseline + ink.top, pen + ink.right, baseline + ink.bottom };
                if (!box.inside(*filled))
                    return std::nullopt; // the old glyph would show through
                both = both ? DeviceBox { std::min(both->x0, box.x0), std::min(both->y0, box.y0),
                                  std::max(both->x1, box.x1), std::max(both->y1, box.y1) }
                            : box;
            }
            if (both) {
                // Neighbours that touch become one box: fewer passes.
                if (!boxes.empty() && boxes.back().x1 >= both->x0)
                    boxes.back() = { std::min(boxes.back().x0, both->x0), std::min(boxes.back().y0, both->y0),
                        std::max(boxes.back().x1, both->x1), std::max(boxes.back().y1, both->y1) };
                else
                    boxes.push_back(*both);
            }
        }
        pen += advance;
    }
    return boxes;
}

} // namespace

std::optional<PsPlacement> FindPresentationSpace(HPS hps)
{
    auto* ps = findPs(hps);
    if (!ps)
        return std::nullopt;
    ps->drewElsewhere = true; // whoever asks for the context may draw anywhere in the clip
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
    const HPS hps = pm::createPs(*w, pm::visibleArea(*w));
    if (auto* ps = pm::findPs(hps))
        ps->mayNarrow = true;
    return hps;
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
    ps->drewElsewhere = true;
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
    ps->drewElsewhere = true;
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
    const pm::Rgb fg = pm::ColorOf(foreground, CLR_BLACK);
    const pm::Rgb bg = pm::ColorOf(background, CLR_WHITE);
    const auto deviceOf = [&](const RECTL& r) {
        return pm::DeviceBox { static_cast<double>(ps->origin.x + r.xLeft),
            static_cast<double>(ps->topHeight - (ps->origin.y + r.yTop)), static_cast<double>(ps->origin.x + r.xRight),
            static_cast<double>(ps->topHeight - (ps->origin.y + r.yBottom)) };
    };
    const double penX = ps->origin.x + x;
    const double baseline = ps->topHeight - (ps->origin.y + y + font->descent());

    // What this drawing is, to be compared with the last one.
    pm::DrawnText now;
    now.image = cairo_get_target(cr);
    now.hwnd = ps->hwnd;
    now.origin = ps->origin;
    now.topHeight = ps->topHeight;
    now.rect = *rect;
    now.flags = flags;
    now.backMix = ps->backMix;
    now.foreground = fg;
    now.background = bg;
    now.font = font;
    now.x = x;
    now.y = y;
    now.chars = chars;
    now.clip = pm::clipRectangles(cr);
    {
        const pm::DeviceBox r = deviceOf(*rect);
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        const int w = cairo_image_surface_get_width(now.image);
        const int h = cairo_image_surface_get_height(now.image);
        const int x0 = std::max(0, static_cast<int>(std::floor(std::max(r.x0, cx0))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::max(r.y0, cy0))));
        const int x1 = std::min(w, static_cast<int>(std::ceil(std::min(r.x1, cx1))));
        const int y1 = std::min(h, static_cast<int>(std::ceil(std::min(r.y1, cy1))));
        now.area = { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
    }
    std::optional<pm::DeviceBox> filled;
    if (flags & DT_ERASERECT)
        filled = deviceOf(*rect);
    else if (ps->backMix == BM_OVERPAINT && width > 0)
        filled = deviceOf(RECTL { x, y, x + width, y + height });
    std::optional<std::vector<pm::DeviceBox>> changed;
    auto& last = pm::lastText();
    if (last && now.area.width > 0 && now.area.height > 0) {
        cairo_surface_flush(now.image);
        if (pm::holdsPixels(now.image, now.area, last->pels))
            changed = pm::changedGlyphs(*last, now, *font, penX, baseline, filled);
    }
    if (changed && changed->empty())
        return static_cast<LONG>(length); // the very same text, already there

    // Each changed box gets the whole drawing's steps clipped to it, one box
    // at a time: a pel in two boxes gets its ground and its glyphs twice
    // over, which leaves it the same.
    // A changed box in whole pels, so that the clip cuts no pel in part, and
    // inside the pels the drawing can touch at all.
    const auto wholePels = [&](const pm::DeviceBox& box) {
        const int x0 = std::max(now.area.x, static_cast<int>(std::floor(box.x0)));
        const int y0 = std::max(now.area.y, static_cast<int>(std::floor(box.y0)));
        const int x1 = std::min(now.area.x + now.area.width, static_cast<int>(std::ceil(box.x1)));
        const int y1 = std::min(now.area.y + now.area.height, static_cast<int>(std::ceil(box.y1)));
        return cairo_rectangle_int_t { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
    };
    const auto drawLine = [&](const cairo_rectangle_int_t* box) {
        cairo_save(cr);
        // Output stays inside the rectangle: a text too long for it is cut at
        // both edges alike when centred.
        cairo_rectangle(cr, ps->origin.x + rect->xLeft, ps->topHeight - (ps->origin.y + rect->yTop),
            rect->xRight - rect->xLeft, rect->yTop - rect->yBottom);
        cairo_clip(cr);
        if (box) {
            cairo_rectangle(cr, box->x, box->y, box->width, box->height);
            cairo_clip(cr);
        }
        if (flags & DT_ERASERECT)
            pm::fillRect(*ps, *rect, bg);
        if (ps->backMix == BM_OVERPAINT && width > 0)
            pm::fillRect(*ps, RECTL { x, y, x + width, y + height }, bg);
        cairo_set_source_rgb(cr, fg.r, fg.g, fg.b);
        if (box) // glyphs that reach no pel of the box would only cost their lookups
            font->draw(cr, penX, baseline, chars, box->x, box->x + box->width);
        else
            font->draw(cr, penX, baseline, chars);
        cairo_restore(cr);
    };
    std::vector<cairo_rectangle_int_t> boxes; // the pels the changed glyphs' drawing touched
    if (changed) {
        for (const pm::DeviceBox& box : *changed)
            if (const cairo_rectangle_int_t b = wholePels(box); b.width > 0 && b.height > 0) {
                drawLine(&b);
                boxes.push_back(b);
            }
        ps->changed.insert(ps->changed.end(), boxes.begin(), boxes.end());
    } else {
        ps->drewElsewhere = true;
        drawLine(nullptr);
    }
    if (now.area.width > 0 && now.area.height > 0) {
        cairo_surface_flush(now.image);
        if (changed) {
            // The image held the last copy before this drawing, which
            // changed only the boxes: those are all the copy needs.
            now.pels = std::move(last->pels);
            pm::updatePixels(now.image, now.area, boxes, now.pels);
        } else {
            if (last)
                now.pels = std::move(last->pels); // its room, for the new copy
            pm::copyPixels(now.image, now.area, now.pels);
        }
        last = std::move(now);
    } else {
        last.reset();
    }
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
