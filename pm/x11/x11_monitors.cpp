#include "x11_monitors.h"

// The extensions' few requests are written here, on the display's XCB
// connection: their client libraries (libXrandr, libXinerama) would be two
// more libraries that every start maps, relocates and searches for symbols,
// for five requests and one event.
#include <X11/Xlib-xcb.h>
#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "x11_display.h"
#include "x11_randr_events.h"
#include "x11_wire.h"

namespace pm::x11 {
namespace {

xcb_extension_t randrExtension { "RANDR", 0 };
xcb_extension_t xineramaExtension { "XINERAMA", 0 };

// RandR's and Xinerama's minor opcodes, masks and event numbers.
constexpr std::uint8_t kRandrQueryVersion = 0;
constexpr std::uint8_t kRandrSelectInput = 4;
constexpr std::uint8_t kRandrGetMonitors = 42;
constexpr std::uint8_t kXineramaIsActive = 4;
constexpr std::uint8_t kXineramaQueryScreens = 5;
constexpr std::uint16_t kScreenChangeNotifyMask = 1 << 0;
constexpr std::uint16_t kCrtcChangeNotifyMask = 1 << 1;
constexpr std::uint16_t kOutputChangeNotifyMask = 1 << 2;
constexpr int kScreenChangeNotify = 0;
constexpr int kNotify = 1;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Reply = std::unique_ptr<std::uint8_t, FreeDeleter>;

// The extension's data when the server has it; nullptr otherwise (a request
// to a missing extension would close the connection).
const xcb_query_extension_reply_t* Present(xcb_connection_t* c, xcb_extension_t* ext)
{
    const xcb_query_extension_reply_t* data = c ? xcb_get_extension_data(c, ext) : nullptr;
    return data && data->present ? data : nullptr;
}

// One request of the extension, `words` (at most three) its 32-bit units
// after the header, whose opcodes and length XCB fills in; -> its sequence
// number.
unsigned Send(xcb_connection_t* c, xcb_extension_t* ext, std::uint8_t opcode,
    std::initializer_list<std::uint32_t> words, bool reply)
{
    std::array<std::uint32_t, 4> request {};
    const std::size_t count = std::min(words.size(), request.size() - 1);
    std::copy_n(words.begin(), count, request.begin() + 1);
    std::array<iovec, 3> parts {}; // XCB uses the two before the request itself
    parts[2].iov_base = request.data();
    parts[2].iov_len = (1 + count) * sizeof(std::uint32_t);
    const xcb_protocol_request_t protocol { 1, ext, opcode, reply ? std::uint8_t(0) : std::uint8_t(1) };
    return xcb_send_request(c, reply ? XCB_REQUEST_CHECKED : 0, parts.data() + 2, &protocol);
}

// A 32-bit unit whose first bytes hold a smaller field (the rest padding),
// as the request lays them out whatever the byte order.
template <typename T> std::uint32_t Leading(T field)
{
    std::uint32_t unit = 0;
    std::memcpy(&unit, &field, sizeof field);
    return unit;
}

// The request's reply whole; nullptr for an error.
Reply Ask(xcb_connection_t* c, xcb_extension_t* ext, std::uint8_t opcode, std::initializer_list<std::uint32_t> words)
{
    xcb_generic_error_t* error = nullptr;
    Reply reply(static_cast<std::uint8_t*>(xcb_wait_for_reply(c, Send(c, ext, opcode, words, true), &error)));
    std::free(error);
    return reply;
}

std::size_t ReplySize(const Reply& r) { return 32 + 4 * std::size_t { Card32(r.get() + 4) }; }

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
    xcb_connection_t* xcb = XGetXCBConnection(d);
    const xcb_query_extension_reply_t* randr = Present(xcb, &randrExtension);
    if (!randr)
        return;
    const Reply version = Ask(xcb, &randrExtension, kRandrQueryVersion, { 1, 5 });
    if (!version)
        return;
    const std::uint32_t major = Card32(version.get() + 8);
    const std::uint32_t minor = Card32(version.get() + 12);
    if (major > 1 || (major == 1 && minor >= 5)) {
        randr_ = true;
        randrEventBase_ = randr->first_event;
        TakeRandrEvents(d, randrEventBase_);
        // News of monitors plugged, unplugged or moved.
        Send(xcb, &randrExtension, kRandrSelectInput,
            { static_cast<std::uint32_t>(c.root()),
                Leading(std::uint16_t { kScreenChangeNotifyMask | kCrtcChangeNotifyMask | kOutputChangeNotifyMask }) },
            false);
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
    if (!randr_ || (ev.type != randrEventBase_ + kScreenChangeNotify && ev.type != randrEventBase_ + kNotify))
        return false;
    known_.reset();
    return true;
}

std::vector<Monitor> MonitorWatch::fromRandr()
{
    std::vector<Monitor> result;
    if (!randr_)
        return result;
    // The active monitors: a 32-byte header, then each monitor's 24 bytes
    // (name, primary, automatic, its outputs' count, x, y, width, height,
    // millimetres) and its outputs.
    xcb_connection_t* xcb = XGetXCBConnection(connection_.display());
    const Reply reply = Ask(xcb, &randrExtension, kRandrGetMonitors,
        { static_cast<std::uint32_t>(connection_.root()), Leading(std::uint8_t { 1 }) });
    if (!reply)
        return result;
    const std::size_t size = ReplySize(reply);
    const std::uint32_t count = Card32(reply.get() + 12);
    std::size_t at = 32;
    for (std::uint32_t i = 0; i < count && at + 24 <= size; ++i) {
        const std::uint8_t* m = reply.get() + at;
        const auto x = static_cast<std::int16_t>(Card16(m + 8));
        const auto y = static_cast<std::int16_t>(Card16(m + 10));
        result.push_back(Monitor { { x, y, Card16(m + 12), Card16(m + 14) }, {}, m[4] != 0 });
        at += 24 + 4 * std::size_t { Card16(m + 6) };
    }
    return result;
}

std::vector<Monitor> MonitorWatch::fromXinerama()
{
    std::vector<Monitor> result;
    xcb_connection_t* xcb = XGetXCBConnection(connection_.display());
    if (!Present(xcb, &xineramaExtension))
        return result;
    const Reply active = Ask(xcb, &xineramaExtension, kXineramaIsActive, {});
    if (!active || Card32(active.get() + 8) == 0)
        return result;
    // A 32-byte header, then each screen's x, y, width and height.
    const Reply reply = Ask(xcb, &xineramaExtension, kXineramaQueryScreens, {});
    if (!reply)
        return result;
    const std::size_t size = ReplySize(reply);
    const std::uint32_t count = Card32(reply.get() + 8);
    for (std::uint32_t i = 0; i < count && 32 + 8 * (i + 1) <= size; ++i) {
        const std::uint8_t* s = reply.get() + 32 + 8 * i;
        const auto x = static_cast<std::int16_t>(Card16(s));
        const auto y = static_cast<std::int16_t>(Card16(s + 2));
        // Xinerama names no primary: its first screen is the one.
        result.push_back(Monitor { { x, y, Card16(s + 4), Card16(s + 6) }, {}, i == 0 });
    }
    return result;
}

} // namespace pm::x11
