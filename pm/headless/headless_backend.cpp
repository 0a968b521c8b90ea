// The headless desktop (see pm/headless.h). Time moves only when a test lets
// it: waitForEvent spends the test's time budget up to the next deadline, and
// with no budget left asks the idle hook what happens next.
#include "pm/headless.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace pm::headless {
namespace {

// Stands in for a real display: surfaces are pixel arrays in memory, and input comes from calls
// that a test makes. Those calls turn into events that inject stamps and queues, and nextEvent
// hands them out in the order they came. Drawing goes the other way: present and presentTile copy
// pels into a surface, and composite, pixelAt and writePng read them back as the screen would show
// them. The list stacking_ holds the visible surfaces from bottom to top and decides both what
// covers what and who gets input when nothing is grabbed.
constexpr std::uint32_t kDesktopColor = 0xFF3A6EA5;

} // namespace

HeadlessBackend::HeadlessBackend(DeviceSize screen, double dpi)
    : screen_(screen)
    , dpi_(dpi)
{
    // A Sunday afternoon in daylight time, unless a test says otherwise.
    setWallClock(DATETIME { 14, 30, 5, 0, 4, 4, 1993, 0, 0 });
}

void HeadlessBackend::setWallClock(const DATETIME& start)
{
    // The fields are read as if they were UTC, so the host's own time zone plays no part. The
    // weekday is not taken from start; wallClock works it out from the date.
    tm local {};
    local.tm_year = start.year - 1900;
    local.tm_mon = start.month - 1;
    local.tm_mday = start.day;
    local.tm_hour = start.hours;
    local.tm_min = start.minutes;
    local.tm_sec = start.seconds;
    timezone_ = start.timezone;
    // wallEpoch_ is the UTC time in milliseconds at which now_ is zero. The zone counts minutes
    // that local time lies behind UTC: with 300, a start of 14:30 is kept as 19:30, and wallClock
    // takes the 300 minutes off again. Hundredths above 99 are held at 99, so they add 990 ms at
    // most.
    wallEpoch_ = (static_cast<Millis>(timegm(&local)) + Millis { timezone_ } * 60) * 1000
        + Millis { std::min<UCHAR>(start.hundredths, 99) } * 10;
}

SurfaceId HeadlessBackend::createSurface(const SurfaceSpec& spec)
{
    const SurfaceId id = nextId_++;
    SurfaceState state;
    state.spec = spec;
    state.spec.rect = ClampDeviceRect(spec.rect);
    state.pixels.assign(static_cast<size_t>(std::max(1, spec.rect.width)) * std::max(1, spec.rect.height),
        0xFFFFFFFF);
    // The new surface is not in stacking_ yet, so it neither shows nor takes pointer input until
    // showSurface puts it there.
    surfaces_.emplace(id, std::move(state));
    return id;
}

void HeadlessBackend::destroySurface(SurfaceId id)
{
    surfaces_.erase(id);
    // The id must leave stacking_ along with surfaces_, since surfaceAt and composite look up each
    // stacked id with at(), which throws for an unknown one. A held button's pressedOn_ may still
    // name the surface; pointerEvent drops it at the next pointer event.
    std::erase(stacking_, id);
    if (grab_ == id)
        grab_.reset();
}

void HeadlessBackend::setSurfaceRect(SurfaceId id, DeviceRect rect)
{
    rect = ClampDeviceRect(rect);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return;
    auto& s = it->second;
    const int oldW = std::max(1, s.spec.rect.width);
    const int oldH = std::max(1, s.spec.rect.height);
    const int newW = std::max(1, rect.width);
    const int newH = std::max(1, rect.height);
    // A plain move keeps the pels as they are. On a change of size they are copied row by row,
    // because the row length differs: from 4 by 3 to 6 by 2, the first four pels of rows 0 and 1
    // survive, the two new ones in each row are white and row 2 is lost.
    if (oldW != newW || oldH != newH) {
        std::vector<std::uint32_t> pixels(static_cast<size_t>(newW) * newH, 0xFFFFFFFF);
        for (int y = 0; y < std::min(oldH, newH); ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * newW], &s.pixels[static_cast<size_t>(y) * oldW],
                sizeof(std::uint32_t) * std::min(oldW, newW));
        s.pixels = std::move(pixels);
    }
    s.spec.rect = rect;
}

void HeadlessBackend::setSurfaceTitle(SurfaceId id, std::string_view title)
{
    if (auto it = surfaces_.find(id); it != surfaces_.end())
        it->second.spec.title = std::string(title);
}

void HeadlessBackend::showSurface(SurfaceId id, bool visible)
{
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return;
    it->second.visible = visible;
    // Erasing first keeps an id from being stacked twice, and means that showing a surface that is
    // already visible also brings it to the top.
    std::erase(stacking_, id);
    if (visible)
        stacking_.push_back(id);
}

void HeadlessBackend::raiseSurface(SurfaceId id)
{
    // A hidden surface is left alone; pushing it here would make it visible.
    if (std::find(stacking_.begin(), stacking_.end(), id) != stacking_.end()) {
        std::erase(stacking_, id);
        stacking_.push_back(id);
    }
}

void HeadlessBackend::present(SurfaceId id, const PixelView& view, DeviceRect damage)
{
    // Source and target places are the same here, as view is laid out like the whole surface and
    // damage picks the part to copy.
    show(id, view, damage, { damage.x, damage.y });
}

void HeadlessBackend::presentTile(SurfaceId id, const PixelView& tile, DevicePoint at)
{
    show(id, tile, { 0, 0, tile.width, tile.height }, at);
}

void HeadlessBackend::show(SurfaceId id, const PixelView& from, DeviceRect part, DevicePoint at)
{
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || !from.data)
        return;
    auto& s = it->second;
    const int w = std::max(1, s.spec.rect.width);
    const int h = std::max(1, s.spec.rect.height);
    // The part inside the pels it comes from and the surface it goes to.
    const int dx = at.x - part.x;
    const int dy = at.y - part.y;
    // dx and dy lead from source to surface coordinates, and the limits are kept in source
    // coordinates. A tile 64 pels wide put at x = -10 has dx = -10, so x0 is 10 and its eleventh
    // column lands in the surface's column 0.
    const int x0 = std::max({ 0, part.x, -dx });
    const int y0 = std::max({ 0, part.y, -dy });
    const int x1 = std::min({ part.x + part.width, from.width, w - dx });
    const int y1 = std::min({ part.y + part.height, from.height, h - dy });
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(from.data + static_cast<size_t>(y) * from.stride);
        std::copy(row + x0, row + std::max(x0, x1), &s.pixels[static_cast<size_t>(y + dy) * w + x0 + dx]);
    }
    // Counts the call even when clipping left nothing to copy; presentedPels then grows by zero.
    ++s.presents;
    s.presentedPels += static_cast<long>(std::max(0, x1 - x0)) * std::max(0, y1 - y0);
}

bool HeadlessBackend::grabInput(SurfaceId id)
{
    if (!surfaces_.contains(id))
        return false;
    // A new grab replaces an earlier one without a FocusLost event; only loseGrab sends that.
    grab_ = id;
    return true;
}

void HeadlessBackend::releaseInput() { grab_.reset(); }

std::optional<Event> HeadlessBackend::nextEvent()
{
    if (events_.empty())
        return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void HeadlessBackend::waitForEvent(std::optional<Millis> deadline)
{
    ++wakeUps_;
    if (!events_.empty())
        return;
    if (budget_ > 0) {
        // Goes no further than the deadline or the budget, whichever is nearer: with 100 ms left
        // and a deadline 30 ms away, now_ moves by 30 and 70 stay. A deadline already past gives a
        // step of 0. The return does not mean that an event is waiting.
        const Millis step = deadline ? std::clamp<Millis>(*deadline - now_, 0, budget_) : budget_;
        now_ += step;
        budget_ -= step;
        return;
    }
    const auto before = activity_;
    if (idle_)
        idle_(*this);
    // The hook has to cause some activity, as inject does for each event it queues. If nothing
    // changed, another wait would end the same way, so the test fails here instead of hanging.
    if (activity_ == before)
        throw std::runtime_error("headless desktop: the program waits and nothing more is going to happen");
}

std::optional<DATETIME> HeadlessBackend::wallClock() const
{
    const Millis local = now_ + wallEpoch_ - Millis { timezone_ } * 60 * 1000;
    // The remainder is brought into 0 to 999 for times before 1970 too, where % gives a negative
    // one: -250 ms becomes 750 ms within second -1.
    const Millis within = ((local % 1000) + 1000) % 1000;
    const time_t t = static_cast<time_t>((local - within) / 1000);
    tm parts {};
    gmtime_r(&t, &parts);
    DATETIME dt {};
    dt.hours = static_cast<UCHAR>(parts.tm_hour);
    dt.minutes = static_cast<UCHAR>(parts.tm_min);
    dt.seconds = static_cast<UCHAR>(parts.tm_sec);
    dt.hundredths = static_cast<UCHAR>(within / 10);
    dt.day = static_cast<UCHAR>(parts.tm_mday);
    dt.month = static_cast<UCHAR>(parts.tm_mon + 1);
    dt.year = static_cast<USHORT>(parts.tm_year + 1900);
    dt.timezone = timezone_;
    dt.weekday = static_cast<UCHAR>(parts.tm_wday);
    return dt;
}

void HeadlessBackend::setClipboardText(std::string_view utf8, bool primary)
{
    clipboard_[primary ? 1 : 0] = std::string(utf8);
}

std::optional<std::string> HeadlessBackend::clipboardText(bool primary) { return clipboard_[primary ? 1 : 0]; }

void HeadlessBackend::inject(Event e)
{
    if (disconnected_)
        return; // a desktop that has gone says nothing more
    // Any time the caller put in the event is overwritten, so queued events carry the desktop's
    // own clock.
    e.time = now_;
    ++activity_;
    events_.push_back(std::move(e));
}

std::optional<SurfaceId> HeadlessBackend::surfaceAt(DevicePoint p) const
{
    // Searched from the back, where the topmost surface is. A side below one pel counts as one, as
    // it does for the pixels.
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const auto& r = surfaces_.at(*it).spec.rect;
        if (p.x >= r.x && p.x < r.x + std::max(1, r.width) && p.y >= r.y && p.y < r.y + std::max(1, r.height))
            return *it;
    }
    return std::nullopt;
}

void HeadlessBackend::movePointer(DevicePoint p) { pointerEvent(EventKind::Motion, 0, p); }

void HeadlessBackend::pressButton(int button, DevicePoint p, USHORT modifiers)
{
    pointerEvent(EventKind::ButtonDown, button, p, modifiers);
}

void HeadlessBackend::releaseButton(int button, DevicePoint p, USHORT modifiers)
{
    pointerEvent(EventKind::ButtonUp, button, p, modifiers);
}

// The pointer goes to p; the event goes to the grabbing surface, else to the
// surface that a held button went down on (as on X), else to the topmost one
// under the pointer, else nowhere.
void HeadlessBackend::pointerEvent(EventKind kind, int button, DevicePoint p, USHORT modifiers)
{
    pointer_ = p;
    // The surface may have been destroyed while the button was down, and at() below would throw
    // for it.
    if (pressedOn_ && !surfaces_.contains(*pressedOn_))
        pressedOn_.reset();
    const auto target = grab_ ? grab_ : pressedOn_ ? pressedOn_ : surfaceAt(p);
    if (kind == EventKind::ButtonDown && !pressedOn_)
        pressedOn_ = target;
    // Cleared only after the target was chosen, so that the release still reaches the surface that
    // got the press.
    if (kind == EventKind::ButtonUp)
        pressedOn_.reset();
    if (!target)
        return;
    const auto& r = surfaces_.at(*target).spec.rect;
    Event e;
    e.kind = kind;
    e.surface = *target;
    e.button = button;
    // Relative to the surface's top-left corner; under a grab or a held button this can be
    // negative or beyond its size.
    e.position = { p.x - r.x, p.y - r.y };
    e.rootPosition = p;
    e.modifiers = modifiers;
    inject(std::move(e));
}

void HeadlessBackend::click(int button, DevicePoint p, USHORT modifiers)
{
    pressButton(button, p, modifiers);
    releaseButton(button, p, modifiers);
}

void HeadlessBackend::keyEvent(USHORT virtualKey, std::string text, USHORT modifiers, bool up, bool repeat)
{
    Event e;
    e.kind = EventKind::Key;
    // Keys ignore the pointer: they go to the grabbing surface, else to the topmost one, else out
    // with surface 0.
    e.surface = grab_ ? *grab_ : (stacking_.empty() ? 0 : stacking_.back());
    e.virtualKey = virtualKey;
    e.text = std::move(text);
    e.modifiers = modifiers;
    e.keyUp = up;
    e.repeat = repeat;
    inject(std::move(e));
}

void HeadlessBackend::key(USHORT virtualKey, std::string text, USHORT modifiers)
{
    pressKey(virtualKey, std::move(text), modifiers);
    releaseKey(virtualKey, modifiers);
}

void HeadlessBackend::pressKey(USHORT virtualKey, std::string text, USHORT modifiers)
{
    keyEvent(virtualKey, std::move(text), modifiers, false, false);
}

void HeadlessBackend::repeatKey(USHORT virtualKey, std::string text, USHORT modifiers)
{
    keyEvent(virtualKey, std::move(text), modifiers, false, true);
}

void HeadlessBackend::releaseKey(USHORT virtualKey, USHORT modifiers) { keyEvent(virtualKey, {}, modifiers, true, false); }

void HeadlessBackend::typeText(const std::string& utf8)
{
    Event e;
    e.kind = EventKind::Key;
    e.surface = grab_ ? *grab_ : (stacking_.empty() ? 0 : stacking_.back());
    // The whole text travels in one key event, with no virtual key set and no release after it.
    e.text = utf8;
    inject(std::move(e));
}

void HeadlessBackend::requestClose(SurfaceId id)
{
    Event e;
    e.kind = EventKind::CloseRequest;
    // Only asks: the surface stays until destroySurface is called for it.
    e.surface = id;
    inject(std::move(e));
}

void HeadlessBackend::quit()
{
    Event e;
    e.kind = EventKind::Quit;
    inject(std::move(e));
}

void HeadlessBackend::disconnect()
{
    if (disconnected_)
        return;
    loseGrab();
    quit();
    // Set last, because inject drops everything once it is set, and the lost grab and the quit
    // must still get into the queue. Events queued before can still be fetched.
    disconnected_ = true;
}

void HeadlessBackend::moveSurface(SurfaceId id, DevicePoint topLeft)
{
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return;
    auto& r = it->second.spec.rect;
    // The event below reports the place after clamping, which may differ from the one asked for.
    // Unlike setSurfaceRect, this tells the program of the move.
    r = ClampDeviceRect(DeviceRect { topLeft.x, topLeft.y, r.width, r.height });
    Event e;
    e.kind = EventKind::Moved;
    e.surface = id;
    e.rootPosition = { r.x, r.y };
    inject(std::move(e));
}

void HeadlessBackend::loseGrab()
{
    if (!grab_)
        return;
    Event e;
    e.kind = EventKind::FocusLost;
    e.surface = *grab_;
    // The id is copied into the event before the grab is cleared.
    grab_.reset();
    inject(std::move(e));
}

void HeadlessBackend::damage(SurfaceId id)
{
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return;
    auto& s = it->second;
    // The old picture is really gone, so a part that the program fails to present again shows up
    // in the desktop's colour.
    std::fill(s.pixels.begin(), s.pixels.end(), kDesktopColor);
    Event e;
    e.kind = EventKind::Damaged;
    e.surface = id;
    e.damage = DeviceRect { 0, 0, std::max(1, s.spec.rect.width), std::max(1, s.spec.rect.height) };
    inject(std::move(e));
}

const SurfaceState* HeadlessBackend::surface(SurfaceId id) const
{
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

std::vector<std::uint32_t> HeadlessBackend::composite() const
{
    std::vector<std::uint32_t> screen(static_cast<size_t>(screen_.width) * screen_.height, kDesktopColor);
    // Drawn from bottom to top, each surface overwriting what lies below it; alpha is not blended.
    // Pels off the screen are skipped.
    for (SurfaceId id : stacking_) {
        const auto& s = surfaces_.at(id);
        const auto& r = s.spec.rect;
        const int w = std::max(1, r.width);
        const int h = std::max(1, r.height);
        for (int y = 0; y < h; ++y) {
            const int sy = r.y + y;
            if (sy < 0 || sy >= screen_.height)
                continue;
            for (int x = 0; x < w; ++x) {
                const int sx = r.x + x;
                if (sx >= 0 && sx < screen_.width)
                    screen[static_cast<size_t>(sy) * screen_.width + sx] = s.pixels[static_cast<size_t>(y) * w + x];
            }
        }
    }
    return screen;
}

std::uint32_t HeadlessBackend::pixelAt(int x, int y) const
{
    // Zero marks a point off the screen; it differs from the desktop's colour, which has full
    // alpha.
    if (x < 0 || y < 0 || x >= screen_.width || y >= screen_.height)
        return 0;
    // The topmost surface at the point, as composite() would show it.
    if (const auto id = surfaceAt({ x, y })) {
        const auto& s = surfaces_.at(*id);
        const int w = std::max(1, s.spec.rect.width);
        return s.pixels[static_cast<size_t>(y - s.spec.rect.y) * w + (x - s.spec.rect.x)];
    }
    return kDesktopColor;
}

bool HeadlessBackend::writePng(const std::string& path) const
{
    std::vector<std::uint32_t> pixels = composite();
    // Cairo draws on this memory without copying it, so pixels must live until the surface is
    // destroyed. Rows are packed with no padding, hence four bytes times the width as the stride.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
        CAIRO_FORMAT_ARGB32, screen_.width, screen_.height, screen_.width * 4);
    // If cairo could not create the surface, the write reports that error too, so no separate
    // check is needed.
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace pm::headless
