#include "x11_monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

#include "x11_display.h"

namespace pm::x11 {
namespace {

struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};
struct MonitorsDeleter {
    void operator()(XRRMonitorInfo* m) const { XRRFreeMonitors(m); }
};

} // namespace

std::vector<Monitor> ChooseMonitors(std::vector<Monitor> randr, std::vector<Monitor> xinerama)
{
    std::vector<Monitor> chosen = xinerama.size() > randr.size() ? std::move(xinerama) : std::move(randr);
    std::erase_if(chosen, [](const Monitor& m) { return m.rect.empty(); });
    bool primarySeen = false;
    for (Monitor& m : chosen) {
        m.primary = m.primary && !primarySeen;
        primarySeen = primarySeen || m.primary;
    }
    if (!primarySeen && !chosen.empty())
        chosen.front().primary = true; // RandR without a primary output
    return chosen;
}

MonitorWatch::MonitorWatch(Connection& c)
    : connection_(c)
{
    if (!c.alive())
        return;
    Display* d = c.display();
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(d, &randrEventBase_, &errorBase) && XRRQueryVersion(d, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5))) {
        randr_ = true;
        // News of monitors plugged, unplugged or moved.
        XRRSelectInput(d, c.root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
}

const std::vector<Monitor>& MonitorWatch::monitors()
{
    if (!known_)
        known_ = connection_.alive() ? ChooseMonitors(fromRandr(), fromXinerama()) : std::vector<Monitor> {};
    return *known_;
}

bool MonitorWatch::handle(XEvent& ev)
{
    if (!randr_ || (ev.type != randrEventBase_ + RRScreenChangeNotify && ev.type != randrEventBase_ + RRNotify))
        return false;
    // Xlib keeps the screen's size from this news too.
    XRRUpdateConfiguration(&ev);
    known_.reset();
    return true;
}

std::vector<Monitor> MonitorWatch::fromRandr()
{
    std::vector<Monitor> result;
    if (!randr_)
        return result;
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> info(
        XRRGetMonitors(connection_.display(), connection_.root(), True, &count));
    for (int i = 0; info && i < count; ++i) {
        const XRRMonitorInfo& m = info.get()[i];
        result.push_back(Monitor { { m.x, m.y, m.width, m.height }, {}, m.primary != 0 });
    }
    return result;
}

std::vector<Monitor> MonitorWatch::fromXinerama()
{
    std::vector<Monitor> result;
    Display* d = connection_.display();
    int eventBase = 0;
    int errorBase = 0;
    if (!XineramaQueryExtension(d, &eventBase, &errorBase) || !XineramaIsActive(d))
        return result;
    int count = 0;
    const std::unique_ptr<XineramaScreenInfo, XFreeDeleter> screens(XineramaQueryScreens(d, &count));
    for (int i = 0; screens && i < count; ++i) {
        const XineramaScreenInfo& s = screens.get()[i];
        // Xinerama names no primary: its first screen is the one.
        result.push_back(Monitor { { s.x_org, s.y_org, s.width, s.height }, {}, i == 0 });
    }
    return result;
}

} // namespace pm::x11
