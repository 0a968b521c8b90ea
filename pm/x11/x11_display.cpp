#include "x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/XShm.h>

#include <sys/socket.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "x11_xft.h"

namespace pm::x11 {
namespace {

constexpr std::array<const char*, static_cast<std::size_t>(AtomId::Count)> atomNames {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_STATE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_MOTIF_WM_HINTS",
    "WM_CLIENT_LEADER",
    "_NET_WM_ICON",
    "CLIPBOARD",
    "TARGETS",
    "INCR",
    "_PM_SELECTION",
};

// Xlib reports protocol errors to one handler per process, so what it found
// must live here. A window destroyed behind our back (BadWindow) or a refused
// request is no reason to end the clock.
struct ErrorLog {
    bool trapping = false;
    unsigned long trapFrom = 0;
    bool trapped = false;
};
ErrorLog errorLog;

int OnProtocolError(Display*, XErrorEvent* e)
{
    if (errorLog.trapping && e->serial >= errorLog.trapFrom)
        errorLog.trapped = true;
    return 0;
}

// Xlib's default prints a line and then exits; the exit handler below decides
// what happens instead, so this one stays quiet.
int OnIoError(Display*) { return 0; }

// The handlers are the process's; the first connection puts ours in and the
// last one gives the earlier ones back.
int openConnections = 0;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

// Shared memory only makes sense with a server on this machine, which means a
// local socket; over TCP the segment id would name nothing (or something else).
bool IsLocalSocket(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

struct XFreeDeleter {
    void operator()(unsigned char* p) const
    {
        if (p)
            XFree(p);
    }
};

double ParseDpi(const char* text, std::size_t size)
{
    double value = 0;
    const char* end = text + strnlen(text, size);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr == text || !(value >= 20.0 && value <= 2000.0))
        return 96.0;
    return value;
}

} // namespace

void Connection::Closer::operator()(Display* d) const { XCloseDisplay(d); }

std::unique_ptr<Connection> Connection::open()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    std::unique_ptr<Connection> c(new Connection);
    c->display_.reset(d);
    if (openConnections++ == 0) {
        previousErrorHandler = XSetErrorHandler(OnProtocolError);
        previousIoErrorHandler = XSetIOErrorHandler(OnIoError);
    }
    XSetIOErrorExitHandler(d, &Connection::onConnectionLost, c.get());

    c->screen_ = DefaultScreen(d);
    c->root_ = RootWindow(d, c->screen_);
    c->width_ = DisplayWidth(d, c->screen_);
    c->height_ = DisplayHeight(d, c->screen_);
    std::array<char*, atomNames.size()> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = const_cast<char*>(atomNames[i]);
    XInternAtoms(d, names.data(), static_cast<int>(names.size()), False, c->atoms_.data());
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    c->shmUsable_
        = XShmQueryExtension(d) == True && IsLocalSocket(ConnectionNumber(d)) && ImageByteOrder(d) == hostOrder;
    if (c->shmUsable_)
        c->shmCompletion_ = XShmGetEventBase(d) + ShmCompletion;
    c->readResources();
    if (!c->alive())
        return nullptr;
    return c;
}

Connection::~Connection()
{
    // A dead connection is still closed: Xlib then only frees its memory and
    // the socket, it does not try to talk to the server.
    display_.reset();
    if (--openConnections == 0) {
        XSetErrorHandler(previousErrorHandler);
        XSetIOErrorHandler(previousIoErrorHandler);
    }
}

void Connection::onConnectionLost(Display*, void* self) { static_cast<Connection*>(self)->dead_ = true; }

void Connection::readResources()
{
    const char* resources = XResourceManagerString(display());
    if (!resources)
        return;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db)
        return;
    char* type = nullptr;
    XrmValue value {};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && type
        && std::strcmp(type, "String") == 0)
        dpi_ = ParseDpi(value.addr, value.size);
    fontRendering_ = ReadXftRendering([db](const char* name, const char* resourceClass) -> std::optional<std::string> {
        char* kind = nullptr;
        XrmValue v {};
        if (!XrmGetResource(db, name, resourceClass, &kind, &v) || !v.addr || !kind
            || std::strcmp(kind, "String") != 0)
            return std::nullopt;
        return std::string(v.addr, strnlen(v.addr, v.size));
    });
    XrmDestroyDatabase(db);
}

std::optional<std::vector<std::uint32_t>> Connection::cardinalProperties(
    ::Window w, Atom property, Atom type, long maxValues) const
{
    if (!alive())
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(
        display(), w, property, 0, maxValues, False, type, &actualType, &format, &count, &after, &raw);
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (status != Success || actualType != type || format != 32 || !data)
        return std::nullopt;
    // Format 32 arrives as longs whatever the size of long; the value is in
    // the low 32 bits.
    std::vector<std::uint32_t> values(count);
    for (unsigned long i = 0; i < count; ++i) {
        long value = 0;
        std::memcpy(&value, data.get() + i * sizeof(long), sizeof value);
        values[i] = static_cast<std::uint32_t>(value);
    }
    return values;
}

std::optional<std::uint32_t> Connection::cardinalProperty(::Window w, Atom property, Atom type) const
{
    const auto values = cardinalProperties(w, property, type, 1);
    if (!values || values->size() != 1)
        return std::nullopt;
    return values->front();
}

void Connection::setProperty(::Window w, Atom property, Atom type, std::span<const long> values) const
{
    if (!alive())
        return;
    XChangeProperty(display(), w, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void Connection::setProperty(::Window w, Atom property, Atom type, std::string_view bytes) const
{
    if (!alive())
        return;
    XChangeProperty(display(), w, property, type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

bool Connection::windowManagerRunning() const
{
    const Atom check = atom(AtomId::NetSupportingWmCheck);
    const auto wm = cardinalProperty(root_, check, XA_WINDOW);
    if (!wm || *wm == 0)
        return false;
    // A window manager that died leaves its property behind on the root; the
    // check window of a live one points to itself.
    const auto self = cardinalProperty(*wm, check, XA_WINDOW);
    return self && *self == *wm;
}

ErrorTrap::ErrorTrap(const Connection& c)
    : connection_(c)
{
    errorLog.trapping = true;
    errorLog.trapped = false;
    errorLog.trapFrom = c.alive() ? NextRequest(c.display()) : 0;
}

ErrorTrap::~ErrorTrap()
{
    if (!synced_ && connection_.alive())
        XSync(connection_.display(), False);
    errorLog.trapping = false;
}

bool ErrorTrap::failed()
{
    if (!connection_.alive())
        return true;
    XSync(connection_.display(), False);
    synced_ = true;
    return errorLog.trapped || !connection_.alive();
}

} // namespace pm::x11
