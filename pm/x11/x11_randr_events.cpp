// Xlib's converters of wire events are declared in its internal header,
// which no file that sees PM's types may include (both define BOOL): this
// file sees Xlib alone.
#include "x11_randr_events.h"

#include <X11/Xlibint.h>

#include <cstdint>

#include "x11_wire.h"

namespace pm::x11 {
namespace {

constexpr std::uint8_t kRotate90 = 1 << 1;
constexpr std::uint8_t kRotate270 = 1 << 3;

void Header(Display* d, XEvent* event, xEvent* wire)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire);
    event->xany.type = bytes[0] & 0x7F;
    event->xany.serial = _XSetLastRequestRead(d, reinterpret_cast<xGenericReply*>(wire));
    event->xany.send_event = (bytes[0] & 0x80) != 0;
    event->xany.display = d;
    event->xany.window = None;
}

Bool OnNotify(Display* d, XEvent* event, xEvent* wire)
{
    Header(d, event, wire);
    return True;
}

// ScreenChangeNotify: rotation at byte 1, the root at 12, then the size in
// pels and millimetres at 24 (as the screen stands before any rotation).
Bool OnScreenChange(Display* d, XEvent* event, xEvent* wire)
{
    Header(d, event, wire);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire);
    const ::Window root = Card32(bytes + 12);
    event->xany.window = root;
    const bool turned = (bytes[1] & (kRotate90 | kRotate270)) != 0;
    for (int i = 0; i < ScreenCount(d); ++i) {
        if (RootWindow(d, i) != root)
            continue;
        Screen* screen = ScreenOfDisplay(d, i);
        screen->width = Card16(bytes + (turned ? 26 : 24));
        screen->height = Card16(bytes + (turned ? 24 : 26));
        screen->mwidth = Card16(bytes + (turned ? 30 : 28));
        screen->mheight = Card16(bytes + (turned ? 28 : 30));
    }
    return True;
}

} // namespace

void TakeRandrEvents(Display* d, int eventBase)
{
    XESetWireToEvent(d, eventBase, OnScreenChange);
    XESetWireToEvent(d, eventBase + 1, OnNotify);
}

} // namespace pm::x11
