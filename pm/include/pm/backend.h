// The narrow interface between the window manager core and a native desktop.
//
// A backend opens and closes top-level surfaces, shows the pixels that the core
// has drawn into them, reports input and the screen, and waits for an event or a
// deadline. It knows nothing of windows, messages or PM coordinates: all
// geometry here is in device pixels, origin at the top-left of the screen,
// y growing downwards. The core converts to PM's bottom-up coordinates.
// At the end: how the native desktop is chosen from the program's table of
// backends (BackendEntry).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"

namespace pm {

struct DevicePoint {
    int x = 0;
    int y = 0;
};

struct DeviceSize {
    int width = 0;
    int height = 0;
};

struct DeviceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

// The part of a that lies in b; empty when none does.
constexpr DeviceRect IntersectDeviceRects(const DeviceRect& a, const DeviceRect& b)
{
    const int x0 = a.x > b.x ? a.x : b.x;
    const int y0 = a.y > b.y ? a.y : b.y;
    const int x1 = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int y1 = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// ---- The window system's limits: X carries positions in 16 bits with a sign
// and sizes from 1 to 32767. The core hands over any rectangle; a backend
// holds it to these (the headless desktop too, so that tests see what X
// would show), so a far position stays far off the screen on its own side
// instead of wrapping round to the other.
inline constexpr int kDeviceCoordinateMin = -32768;
inline constexpr int kDeviceCoordinateMax = 32767;
inline constexpr int kDeviceSizeMax = 32767;
constexpr DeviceRect ClampDeviceRect(DeviceRect r)
{
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    return DeviceRect { clamp(r.x, kDeviceCoordinateMin, kDeviceCoordinateMax),
        clamp(r.y, kDeviceCoordinateMin, kDeviceCoordinateMax), clamp(r.width, 1, kDeviceSizeMax),
        clamp(r.height, 1, kDeviceSizeMax) };
}

// The part of `a` that lies inside `b`; empty (zero size) when none does.
// 64-bit sums: a desktop may announce any numbers.
constexpr DeviceRect Intersection(DeviceRect a, DeviceRect b)
{
    const std::int64_t left = a.x > b.x ? a.x : b.x;
    const std::int64_t top = a.y > b.y ? a.y : b.y;
    const std::int64_t ar = std::int64_t { a.x } + a.width;
    const std::int64_t br = std::int64_t { b.x } + b.width;
    const std::int64_t ab = std::int64_t { a.y } + a.height;
    const std::int64_t bb = std::int64_t { b.y } + b.height;
    const std::int64_t right = ar < br ? ar : br;
    const std::int64_t bottom = ab < bb ? ab : bb;
    if (a.empty() || b.empty() || right <= left || bottom <= top)
        return {};
    return { static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
        static_cast<int>(bottom - top) };
}

// The smallest rectangle that holds both; an empty one adds nothing.
constexpr DeviceRect Union(const DeviceRect& a, const DeviceRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int x0 = a.x < b.x ? a.x : b.x;
    const int y0 = a.y < b.y ? a.y : b.y;
    const int x1 = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    const int y1 = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    return { x0, y0, x1 - x0, y1 - y0 };
}

// One monitor of the desktop, in screen pixels.
struct Monitor {
    DeviceRect rect;     // its part of the screen
    DeviceRect workArea; // what the desktop's panels and docks leave of it
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// Monitors with the desktop's work area (which spans them all) cut to each
// one; a monitor that the work area misses keeps all of itself.
inline std::vector<Monitor> WithWorkArea(std::vector<Monitor> monitors, DeviceRect desktopWorkArea)
{
    for (Monitor& m : monitors) {
        const DeviceRect cut = Intersection(m.rect, desktopWorkArea);
        m.workArea = cut.empty() ? m.rect : cut;
    }
    return monitors;
}

using SurfaceId = std::uint32_t;
using Millis = std::int64_t; // monotonic milliseconds, the backend's own epoch

// Pixels of one top-level window: 32-bit premultiplied ARGB in native byte
// order (cairo's ARGB32 / X's 24-bit TrueColor layout), rows top-down.
struct PixelView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

enum class SurfaceRole {
    Frame,   // an application frame: listed in the task list, managed by the window manager
    Dialog,  // a modal dialog: managed, transient for its owner, not in the task list
    Overlay, // an unmanaged helper such as a tracking outline: never focused or listed
};

// ---- The desktop integration: the program's icon and the text settings.

// One picture of the program's icon: straight (not premultiplied) ARGB, rows
// top-down, as window lists and task bars take it.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};
// The sizes of one icon, largest first; the same object for every surface.
using ProgramIconImages = std::vector<IconImage>;

// How the desktop wants text drawn (X's Xft resources). An unset field leaves
// the choice to fontconfig's configuration, and then to the core's defaults.
enum class HintStyle { Off, Slight, Medium, Full };
enum class SubpixelOrder { Grey, Rgb, Bgr, Vrgb, Vbgr }; // Grey: no sub-pixel rendering
enum class LcdFilter { Off, Default, Light, Legacy };
struct FontRendering {
    std::optional<bool> antialias;
    std::optional<bool> hinting;
    std::optional<HintStyle> hintStyle;
    std::optional<SubpixelOrder> subpixelOrder;
    std::optional<LcdFilter> lcdFilter;
    friend auto operator<=>(const FontRendering&, const FontRendering&) = default;
};

// ----

struct SurfaceSpec {
    DeviceRect rect;
    std::string title;
    SurfaceRole role = SurfaceRole::Frame;
    // A dialog's application frame: the top of its owner chain that is no
    // dialog, so that it names a window that outlives menus and dialogs.
    SurfaceId transientFor = 0;
    std::shared_ptr<const ProgramIconImages> icon; // none: the desktop's default
    // The window holds a field that takes typed text: the desktop's input
    // method (compose sequences, dead keys) serves this surface. The others
    // get each key's own text.
    bool takesText = false;
};

enum class EventKind {
    ButtonDown,
    ButtonUp,
    Motion,
    Key,
    CloseRequest, // the desktop asks the window to close (WM_DELETE_WINDOW), or destroyed it
    Damaged,      // pixels of the surface were lost: present `damage` again
    Quit,         // the session ends: the display went away or a signal arrived
    FocusLost,    // the surface lost the input focus or a grab
    Moved,        // the desktop (a window manager) moved the surface: rootPosition is its new top-left corner
};

struct Event {
    EventKind kind = EventKind::Motion;
    SurfaceId surface = 0;
    DevicePoint position;     // pointer position relative to the surface
    DevicePoint rootPosition; // pointer position on the screen
    int button = 0;           // 1 left, 2 right, 3 middle: PM's numbering
    USHORT virtualKey = 0;    // VK_* or 0
    std::string text;         // UTF-8 text typed, if any
    USHORT modifiers = 0;     // KC_SHIFT | KC_CTRL | KC_ALT
    bool keyUp = false;
    bool repeat = false;      // a press of a key already down: the keyboard's auto-repeat
    DeviceRect damage;
    Millis time = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual DeviceSize screenSize() const = 0;
    // The part of the screen that the desktop's panels and docks leave to
    // windows; the whole screen when the desktop announces none.
    virtual DeviceRect workArea() const { return { 0, 0, screenSize().width, screenSize().height }; }
    // The monitors, each with its work area; one of them primary. Without
    // word of any: the whole screen as one.
    virtual std::vector<Monitor> monitors() const
    {
        return WithWorkArea({ Monitor { { 0, 0, screenSize().width, screenSize().height }, {}, true } }, workArea());
    }
    // Dots per inch for text; 96 when the desktop says nothing.
    virtual double dpi() const = 0;
    // The desktop's text settings; nothing set when it has none.
    virtual FontRendering fontRendering() const { return {}; }

    virtual SurfaceId createSurface(const SurfaceSpec& spec) = 0;
    virtual void destroySurface(SurfaceId id) = 0;
    virtual void setSurfaceRect(SurfaceId id, DeviceRect rect) = 0;
    virtual void setSurfaceTitle(SurfaceId id, std::string_view title) = 0;
    virtual void showSurface(SurfaceId id, bool visible) = 0;
    virtual void raiseSurface(SurfaceId id) = 0;
    // Copies the damaged part of the surface's pixels to the screen.
    virtual void present(SurfaceId id, const PixelView& pixels, DeviceRect damage) = 0;
    // Copies a tile of pixels to the screen, its top-left pel at `at` in the
    // surface: pels the core has not put into the surface's pixels yet (a
    // tick's glyphs, drawn from the pels kept for them). Only a backend that
    // never builds a picture from the surface's pixels alone can show a tile
    // alone: X11 and the headless desktop keep none, Wayland shows the tile
    // over the picture it last committed (on a sub-surface, or in a buffer
    // on top of that picture). For any other the core puts the tile into
    // the pixels first and presents those.
    virtual bool showsTiles() const { return false; }
    virtual void presentTile(SurfaceId, const PixelView&, DevicePoint) { }

    // Grabs pointer and keyboard for the surface until released; false when
    // the desktop refuses.
    virtual bool grabInput(SurfaceId id) = 0;
    virtual void releaseInput() = 0;

    virtual DevicePoint pointerPosition() const = 0;

    // The next pending event, without waiting.
    virtual std::optional<Event> nextEvent() = 0;
    // Sleeps until an event is pending or the monotonic clock reaches the
    // deadline (no deadline: until an event).
    virtual void waitForEvent(std::optional<Millis> deadline) = 0;
    virtual Millis now() const = 0;
    // The real-time clock (UTC milliseconds since 1970) less now(), rounded
    // down: now() + wallOffset() never reads ahead of the wall clock. It
    // changes when the wall clock is set or steps (NTP, a resume).
    virtual Millis wallOffset() const = 0;

    // The local wall clock when the backend owns time (the headless desktop);
    // nullopt means the system's clock.
    virtual std::optional<DATETIME> wallClock() const { return std::nullopt; }

    // The desktop's clipboard (primary = false) and its primary selection
    // (the text last selected, X's PRIMARY), as UTF-8. Setting makes this
    // program their owner; reading gives nullopt when there is no text or the
    // owner does not answer in time. Without support: no clipboard.
    virtual void setClipboardText(std::string_view, bool /*primary*/) { }
    virtual std::optional<std::string> clipboardText(bool /*primary*/) { return std::nullopt; }
};

// Installs the backend that the next WinInitialize uses, replacing any earlier
// one (nullptr: none). Without one, WinInitialize opens the native desktop.
void UseBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();

// ---- The native desktop: one of the backends the program was built with,
// chosen from a table of them, as SDL chooses its video driver. The table is
// the program entry's: the layer itself links no backend. The headless
// desktop is in no table; only a test installs it (UseBackend).
struct BackendEntry {
    // How the program's <NAME>_BACKEND variable asks for it ("x11").
    std::string_view name;
    // How a line on stderr names the desktop and the variable that says
    // where its display is ("X11", "DISPLAY").
    std::string_view desktop;
    std::string_view displayVariable;
    // Whether it may run here: a look at the environment, or at the display
    // itself where that is cheap. Without one: it may.
    bool (*canRun)() = nullptr;
    // Opens it; nullptr when it cannot after all. An entry without one
    // stands for a backend that this build left out.
    std::unique_ptr<Backend> (*create)() = nullptr;
};

// The table that OpenDesktop chooses from, first choice first; copied.
void SetBackendTable(std::span<const BackendEntry> entries);

struct BackendChoice {
    std::unique_ptr<Backend> backend;
    std::string failure; // without a backend: the one line that says why
};

// `requested` (the program's <NAME>_BACKEND; empty for none) names the entry
// to open, in any case of letters, and no other is tried: its canRun is not
// asked, so its create must manage alone. Without a request: the first entry
// in the table's order whose canRun says yes and whose create opens. A
// failure names the variable from the program's identity (ProgramVariable).
BackendChoice ChooseBackend(std::span<const BackendEntry> entries, std::string_view requested);

// Opens the native desktop unless a backend is installed: what ChooseBackend
// makes of the table and of the program's <NAME>_BACKEND. False when none
// opens, after one line on stderr that says why.
bool OpenDesktop();

} // namespace pm
