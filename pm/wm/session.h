// The window manager, pm/wm: the window tree, the classes, the message queue,
// the timers, presentation spaces and painting, the program's resources, the
// task list, the Dos* services and the tracer. Everything else in the layer
// (the controls in pm/controls, the backends) goes through its calls.
//
// Start reading at Session: everything the Win* calls share lives there. The
// calls themselves are spread over
//   windows.cpp    the tree, geometry, focus and capture
//   frame.cpp      the frame window: its border, title bar and client, the
//                  drag by the bar, WinCalcFrameRect (frame.h)
//   queue.cpp      messages, timers, input, modality
//   paint.cpp      presentation spaces and the Gpi* and text calls
//   glyph_cells.cpp  a line's changed glyphs drawn again from the pels kept
//                  of them (glyph_cells.h); changed_areas.cpp what changed
//   canvas.cpp     what the built-in controls draw with (pm/drawing.h)
//   fonts.cpp      the fonts of PP_FONTNAMESIZE values
//   track.cpp      WinTrackRect, which the frame's title bar drags with
//   tracking.cpp   its outline and grab (tracking.h), and the clipboard
//   resources.cpp  strings, dialog templates, binaries, the task list
//   desktop.cpp    the work area; identity.cpp the program's icon and owner
//   backends.cpp   which desktop opens, from the program's backend table
//   dos.cpp        the Dos* services (local_time.h); trace.cpp what a test's
//                  tracer sees; stack.cpp the stack given back after the start
//   prf.cpp        the Prf* calls over the profile room (pm/profile)
// The headers: window.h (the window record), frame.h, fonts.h, trace.h,
// tracking.h, identity.h; the public side is pm/include/pm (pm.h, builtin.h,
// drawing.h). The built-in controls' classes come from the runtime
// (SetBuiltinClasses): the window manager links no control.
//
// What a clock's tick runs is marked [[gnu::hot]], in the layer and the
// backends alike: the compiler puts it in .text.hot, which the linker keeps
// in one place, so a tick touches a few pages of code, not dozens.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pm/backend.h"
#include "pm/pm.h"
#include "window.h"

namespace pm {

// A timer of whole seconds ticks just after the wall clock's second changes
// (next: a monotonic deadline worked out from the wall clock when the tick
// was scheduled); any other keeps the grid start + n * period.
struct Timer {
    HWND hwnd = NULLHANDLE;
    ULONG id = 0;
    Millis period = 0;
    Millis start = 0;
    Millis next = 0; // the next tick
};

// SV_DBLCLKTIME and SV_CXDBLCLK, SV_CYDBLCLK: a second press within half a
// second and four pels either way of the first is a double click.
inline constexpr LONG kDoubleClickMs = 500;
inline constexpr LONG kDoubleClickBox = 8;

struct PostedMsg {
    QMSG qmsg {};
    // A key typed while a window had the focus goes to whichever window has
    // it when the key is taken from the queue, as PM routes keys: the keys
    // before it may have moved the focus.
    bool toFocus = false;
};

class Session {
public:
    static Session& get();

    Backend& backend();
    bool haveBackend() const { return backend_ != nullptr; }
    // The installed backend, else one chosen from the table (backends.cpp).
    bool openBackend();
    void installBackend(std::unique_ptr<Backend> b);
    std::vector<BackendEntry> backendTable;

    // anchor block and queue
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    ULONG nextAnchor = 1;

    std::map<std::string, WindowClass> classes;
    // What WinInitialize registers; it outlives every anchor block.
    std::span<const BuiltinClass> builtinClasses;
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevels; // desktop children, bottom to top
    HWND active = NULLHANDLE;
    HWND focus = NULLHANDLE;
    HWND capture = NULLHANDLE;
    std::deque<PostedMsg> posted;
    std::vector<Timer> timers;
    // The backend's last wall-clock offset, as the timers use it (queue.cpp).
    std::optional<Millis> wallOffset;
    // The modal dialogs running now, innermost last: input goes only to the
    // innermost one.
    std::vector<HWND> modal;
    // Grows whenever the desktop takes the input focus or a grab away.
    unsigned inputLost = 0;
    // Where the pointer was when the last mouse message was taken from the
    // queue (desktop coordinates): a drag starts where its button went down,
    // however far the pointer has gone since.
    std::optional<POINTL> lastMousePos;
    // The last press that a next one may make a double click of (queue.cpp):
    // cleared by a double click, so a third press is a press again.
    struct Press {
        int button = 0;
        HWND hwnd = NULLHANDLE;
        POINTL at {}; // desktop coordinates
        Millis time = 0;
    };
    std::optional<Press> lastPress;
    // SV_INSERTMODE: typing in an entry field inserts (else overtypes).
    bool insertMode = true;
    // The desktop said the session ends (the display went away, a signal
    // came). It stays said for the desktop's life: a program that starts
    // its windows again after that (a restart) is told at once.
    bool sessionEnded = false;

    Window* find(HWND hwnd);
    HWND newHandle() { return nextHandle_++; }

    // Everything a program created, gone: used by WinTerminate.
    void reset();

private:
    std::unique_ptr<Backend> backend_;
    HWND nextHandle_ = 0x100;
};

[[gnu::always_inline]] inline Session& Session::get()
{
    static Session session;
    return session;
}

// ---------------------------------------------------------------- helpers
// Geometry is worked out in 64 bits, whatever the program stored as a
// position, and then held to what a LONG or an int can carry.
LONG SaturatedLong(std::int64_t v);
int SaturatedInt(std::int64_t v);

// Window to top-level conversions; `top` receives the top-level window.
POINTL WindowOriginInTopLevel(const Window& w, Window** top);
// The top-level window's rectangle in device pixels on the screen.
DeviceRect DeviceRectOf(const Window& topLevel);
// The desktop moved a top-level window to a device top-left corner.
void FollowDesktopMove(Window& topLevel, DevicePoint topLeft);
void Invalidate(Window& w, const RECTL* rect, bool children);
void ShowTopLevel(Window& w, bool show);
void PresentTopLevel(Window& top, const RECTL& area);
// A top-level window's image goes away (with the window): what is owed to it
// is put into it first, and no line of text is remembered in it.
void ImageGoes(TopLevel& top);
// The stack below the frames in use, given back once the start is over.
void GiveBackUnusedStack();
// New pixels for a top-level window, cleared; whatever a line of text
// remembers of the old ones is void.
void MakePixels(TopLevel& top, int width, int height);
MRESULT SendTo(Window& w, ULONG msg, MPARAM mp1, MPARAM mp2);
void DestroyTopLevelNative(Window& w);
// The cairo context of a presentation space and where its window lies in
// the image of its top-level window (rows top-down, topHeight of them).
struct PsPlacement {
    cairo_t* cr = nullptr;
    HWND hwnd = NULLHANDLE;
    POINTL origin {}; // the window's lower-left corner in the top-level window
    LONG topHeight = 0;
};
std::optional<PsPlacement> FindPresentationSpace(HPS hps);
// An entry in the task list lives as long as its window: the desktop's window
// list is the task list, and a destroyed window is no longer in it.
void ForgetSwitchEntries(HWND hwnd);

} // namespace pm
