// The window manager's state for the process: the window tree, the classes,
// the message queue, the timers and the native surfaces of top-level windows.
//
// Start reading at Session: everything the Win* calls share lives there. The
// calls themselves are spread over windows.cpp (the tree and geometry),
// queue.cpp (messages, timers, input) and paint.cpp (presentation spaces).
#pragma once

#include <cairo.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pm/backend.h"
#include "pm/pm.h"

namespace pm {

class Font;

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// The pixels and the native window of one top-level window.
struct TopLevel {
    CairoSurface pixels;
    SurfaceId native = 0; // 0 until the window is first shown
    bool shown = false;
};

// A class style bit of the platform's own: the class is built in.
inline constexpr ULONG CS_BUILTIN = 0x80000000;

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG windowWords = 0;
};

struct Window {
    HWND hwnd = NULLHANDLE;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::string className;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG id = 0;
    ULONG frameFlags = 0; // frames only
    LONG x = 0;           // lower-left corner relative to the parent
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    std::string text;
    std::string fontNameSize; // PP_FONTNAMESIZE, empty for the default font
    USHORT resource = 0;      // a static whose text names a pointer or bitmap
    bool builtin = false;     // the procedure is the platform's own
    // The font last looked up for this window and the PP_FONTNAMESIZE it
    // came from: drawing every second finds it without a lookup.
    mutable std::shared_ptr<Font> font;
    mutable std::string fontFor;
    std::vector<HWND> children; // bottom to top
    std::vector<ULONG> words;
    std::optional<RECTL> invalid; // window coordinates
    std::unique_ptr<TopLevel> top; // children of the desktop only
    bool destroying = false;
};

struct Timer {
    HWND hwnd = NULLHANDLE;
    ULONG id = 0;
    Millis period = 0;
    Millis start = 0;
    Millis next = 0; // the next tick: start + n * period
};

struct PostedMsg {
    QMSG qmsg {};
};

class Session {
public:
    static Session& get();

    Backend& backend();
    bool haveBackend() const { return backend_ != nullptr; }
    bool openBackend();
    void installBackend(std::unique_ptr<Backend> b);

    // anchor block and queue
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    ULONG nextAnchor = 1;

    std::map<std::string, WindowClass> classes;
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevels; // desktop children, bottom to top
    HWND active = NULLHANDLE;
    HWND focus = NULLHANDLE;
    HWND capture = NULLHANDLE;
    std::deque<PostedMsg> posted;
    std::vector<Timer> timers;
    // The modal dialogs running now, innermost last: input goes only to the
    // innermost one.
    std::vector<HWND> modal;
    // Grows whenever the desktop takes the input focus or a grab away.
    unsigned inputLost = 0;
    // Where the pointer was when the last mouse message was taken from the
    // queue (desktop coordinates): a drag starts where its button went down,
    // however far the pointer has gone since.
    std::optional<POINTL> lastMousePos;

    Window* find(HWND hwnd);
    HWND newHandle() { return nextHandle_++; }

    // Everything a program created, gone: used by WinTerminate.
    void reset();

private:
    std::unique_ptr<Backend> backend_;
    HWND nextHandle_ = 0x100;
};

// ---------------------------------------------------------------- helpers
// Window to top-level conversions; `top` receives the top-level window.
POINTL WindowOriginInTopLevel(const Window& w, Window** top);
// The top-level window's rectangle in device pixels on the screen.
DeviceRect DeviceRectOf(const Window& topLevel);
void Invalidate(Window& w, const RECTL* rect, bool children);
void ShowTopLevel(Window& w, bool show);
void PresentTopLevel(Window& top, const RECTL& area);
MRESULT SendTo(Window& w, ULONG msg, MPARAM mp1, MPARAM mp2);
void DestroyTopLevelNative(Window& w);
// An entry in the task list lives as long as its window: the desktop's window
// list is the task list, and a destroyed window is no longer in it.
void ForgetSwitchEntries(HWND hwnd);

// the built-in frame class
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG FrameBorder(const Window& frame);
// The part of a frame that its children may draw on: inside the border and
// below the title bar, in the frame's coordinates.
RECTL FrameInterior(const Window& frame);

// colours
struct Rgb {
    double r, g, b;
};
Rgb ColorOf(LONG index, LONG fallback);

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

private:
    cairo_t* cr_ = nullptr;
    LONG width_ = 0;
    LONG height_ = 0;
};

// fonts
std::shared_ptr<Font> FontFor(const Window& w);
// The font of a PP_FONTNAMESIZE value such as "10.Helv"; empty: the default.
std::shared_ptr<Font> FontNamed(const std::string& nameSize);

// The built-in control classes (static, button), registered at WinInitialize.
void RegisterControlClasses();
// The value set (WC_VALUESET), registered with the other controls.
void RegisterValueSetClass();
// The entry field (WC_ENTRYFIELD), registered with the other controls.
void RegisterEntryField();

} // namespace pm
