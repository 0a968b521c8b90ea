// The desktop's side of what WinTrackRect and the built-in controls do beyond
// windows: the outline and the grab of a drag (tracking.h), and the clipboard
// (pm/builtin.h).
// The outline is four thin overlay surfaces, so it shows on every desktop,
// composited or not, and never touches the windows underneath.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fonts.h"
#include "pm/builtin.h"
#include "session.h"
#include "tracking.h"

namespace pm {

// Four strips around a rectangle, in black and white dashes that show on any
// background.
struct TrackingOutline::Strips {
    struct Strip {
        SurfaceId id = 0;
        DeviceRect rect;
        std::vector<std::uint32_t> pixels;
    };

    Strips(Backend& backend, LONG cxBorder, LONG cyBorder)
        : backend(backend)
        , cx(std::max<LONG>(1, cxBorder))
        , cy(std::max<LONG>(1, cyBorder))
    {
    }
    ~Strips()
    {
        for (auto& strip : strips)
            if (strip.id != 0)
                backend.destroySurface(strip.id);
    }
    Strips(const Strips&) = delete;
    Strips& operator=(const Strips&) = delete;

    void place(Strip& strip, const DeviceRect& rect)
    {
        const bool resized = strip.rect.width != rect.width || strip.rect.height != rect.height;
        if (strip.id == 0) {
            SurfaceSpec spec;
            spec.rect = rect;
            spec.role = SurfaceRole::Overlay;
            strip.id = backend.createSurface(spec);
        } else if (strip.rect == rect) {
            return;
        } else {
            backend.setSurfaceRect(strip.id, rect);
        }
        const bool first = strip.rect.width == 0;
        strip.rect = rect;
        if (resized || first) {
            strip.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);
            for (int y = 0; y < rect.height; ++y)
                for (int x = 0; x < rect.width; ++x)
                    strip.pixels[static_cast<std::size_t>(y) * rect.width + x]
                        = ((x + y) / dash) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        }
        if (first)
            backend.showSurface(strip.id, true);
        backend.raiseSurface(strip.id);
        const PixelView view { reinterpret_cast<const std::uint8_t*>(strip.pixels.data()), rect.width, rect.height,
            rect.width * 4 };
        backend.present(strip.id, view, DeviceRect { 0, 0, rect.width, rect.height });
    }

    Backend& backend;
    LONG cx;
    LONG cy;
    // Three lines of the display a dash, however thick the outline: the
    // dashes scale with the display, as the desktop's other lines do.
    int dash = 3 * LineWidth();
    std::array<Strip, 4> strips {};
};

TrackingOutline::TrackingOutline(LONG cxBorder, LONG cyBorder)
    : strips_(std::make_unique<Strips>(Session::get().backend(), cxBorder, cyBorder))
{
}

TrackingOutline::~TrackingOutline() = default;

void TrackingOutline::moveTo(const RECTL& r)
{
    // In 64 bits: the rectangle may lie anywhere a LONG reaches; each strip
    // is then held to what a desktop can show.
    const std::int64_t screenHeight = strips_->backend.screenSize().height;
    const std::int64_t x = r.xLeft;
    const std::int64_t top = screenHeight - r.yTop;
    const std::int64_t width = std::max<std::int64_t>(1, static_cast<std::int64_t>(r.xRight) - r.xLeft);
    const std::int64_t height = std::max<std::int64_t>(1, static_cast<std::int64_t>(r.yTop) - r.yBottom);
    const std::int64_t cx = strips_->cx;
    const std::int64_t cy = strips_->cy;
    auto strip = [](std::int64_t sx, std::int64_t sy, std::int64_t sw, std::int64_t sh) {
        return ClampDeviceRect(DeviceRect { SaturatedInt(sx), SaturatedInt(sy), SaturatedInt(sw), SaturatedInt(sh) });
    };
    const std::array<DeviceRect, 4> rects { {
        strip(x, top, width, cy),                // top
        strip(x, top + height - cy, width, cy),  // bottom
        strip(x, top, cx, height),               // left
        strip(x + width - cx, top, cx, height),  // right
    } };
    for (std::size_t i = 0; i < rects.size(); ++i)
        strips_->place(strips_->strips[i], rects[i]);
}

PointerGrab::PointerGrab(HWND topLevel)
{
    auto& s = Session::get();
    const Window* w = s.find(topLevel);
    const SurfaceId surface = w && w->top ? w->top->native : 0;
    held_ = surface != 0 && s.backend().grabInput(surface);
    lostAtStart_ = s.inputLost;
}

PointerGrab::~PointerGrab()
{
    if (held_ && Session::get().haveBackend())
        Session::get().backend().releaseInput();
}

bool PointerGrab::lost() const { return Session::get().inputLost != lostAtStart_; }

std::optional<std::string> QueryClipboardText(bool primary)
{
    auto& s = Session::get();
    if (!s.haveBackend())
        return std::nullopt;
    return s.backend().clipboardText(primary);
}

BOOL SetClipboardText(std::string_view utf8, bool primary)
{
    auto& s = Session::get();
    if (!s.haveBackend())
        return FALSE;
    s.backend().setClipboardText(utf8, primary);
    return TRUE;
}

} // namespace pm
