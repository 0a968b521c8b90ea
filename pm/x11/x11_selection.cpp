#include "x11_selection.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <time.h>

#include <memory>

#include "pm/utf8.h"
#include "x11_flush.h"
#include "x11_keys.h"

namespace pm::x11 {
namespace {

// How long a paste waits for another client to hand its text over.
constexpr long kWaitMs = 300;
// The most of another client's text that is read: a paste of more is cut by
// the field anyway.
constexpr long kMaxReadBytes = 1 << 20;

long NowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

struct XFreeDeleter {
    void operator()(unsigned char* p) const
    {
        if (p)
            XFree(p);
    }
};

} // namespace

::Window Selections::window()
{
    if (!window_.get() && connection_.alive()) {
        XSetWindowAttributes attributes {};
        window_ = OwnedWindow(connection_,
            XCreateWindow(connection_.display(), connection_.root(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                &attributes));
    }
    return window_.get();
}

Atom Selections::atomOf(bool primary) const { return primary ? XA_PRIMARY : connection_.atom(AtomId::Clipboard); }

Selections::Held* Selections::heldFor(Atom selection)
{
    if (selection == XA_PRIMARY)
        return &held_[1];
    if (selection == connection_.atom(AtomId::Clipboard))
        return &held_[0];
    return nullptr;
}

void Selections::own(bool primary, std::string_view utf8, Time time)
{
    Held& h = held_[primary ? 1 : 0];
    h = Held {};
    const ::Window w = window();
    if (!w)
        return;
    Display* d = connection_.display();
    XSetSelectionOwner(d, atomOf(primary), w, time);
    if (XGetSelectionOwner(d, atomOf(primary)) != w)
        return; // refused (an older time than the present owner's)
    h.owned = true;
    h.text = ValidUtf8(utf8);
    h.since = time;
}

void Selections::answer(const XSelectionRequestEvent& r)
{
    Display* d = connection_.display();
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None; // refused unless answered below
    const Held* h = heldFor(r.selection);
    // Old clients name no property: the target is the property then.
    const Atom property = r.property != None ? r.property : r.target;
    const Atom utf8 = connection_.atom(AtomId::Utf8String);
    const bool current = h && h->owned && (r.time == CurrentTime || h->since == CurrentTime || r.time >= h->since);
    // Texts too big for one request would need the incremental protocol;
    // the field's texts never come near it.
    const bool fits = h && static_cast<long>(h->text.size()) < XMaxRequestSize(d) * 4 - 64;
    if (current && fits) {
        if (r.target == connection_.atom(AtomId::Targets)) {
            const long targets[] = { static_cast<long>(connection_.atom(AtomId::Targets)), static_cast<long>(utf8),
                static_cast<long>(XA_STRING) };
            connection_.setProperty(r.requestor, property, XA_ATOM, targets);
            reply.xselection.property = property;
        } else if (r.target == utf8) {
            connection_.setProperty(r.requestor, property, utf8, h->text);
            reply.xselection.property = property;
        } else if (r.target == XA_STRING) {
            connection_.setProperty(r.requestor, property, XA_STRING, Utf8ToLatin1(h->text));
            reply.xselection.property = property;
        }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

bool Selections::handle(const XEvent& ev)
{
    if (!window_.get() || !connection_.alive())
        return false;
    switch (ev.type) {
    case SelectionRequest:
        if (ev.xselectionrequest.owner != window_.get())
            return false;
        answer(ev.xselectionrequest);
        return true;
    case SelectionClear:
        if (ev.xselectionclear.window != window_.get())
            return false;
        if (Held* h = heldFor(ev.xselectionclear.selection))
            *h = Held {};
        return true;
    case SelectionNotify:
        // A late answer to a conversion that was given up.
        return ev.xselection.requestor == window_.get();
    default:
        return false;
    }
}

std::optional<XEvent> Selections::waitForNotify(Atom selection, long deadlineMs)
{
    Display* d = connection_.display();
    const ::Window w = window_.get();
    for (;;) {
        if (!connection_.alive())
            return std::nullopt;
        XEvent ev {};
        // Requests for our own selections are answered while we wait (a
        // paste of what we ourselves still own in the server's eyes);
        // every other event stays queued for the core.
        while (XCheckTypedWindowEvent(d, w, SelectionRequest, &ev) || XCheckTypedWindowEvent(d, w, SelectionClear, &ev))
            handle(ev);
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
            if (ev.xselection.selection == selection)
                return ev;
            continue; // a stale answer
        }
        const long remaining = deadlineMs - NowMs();
        if (remaining <= 0)
            return std::nullopt;
        // The checks above write what handling a request queued, and XCB
        // takes in what has come whenever it writes: poll() would not see
        // what waits in its queue, so that is read first.
        FlushWithoutReading(d);
        const int queued = XEventsQueued(d, QueuedAlready);
        if (XEventsQueued(d, QueuedAfterReading) != queued)
            continue;
        pollfd fd { ConnectionNumber(d), POLLIN, 0 };
        poll(&fd, 1, static_cast<int>(remaining));
    }
}

std::optional<std::string> Selections::convert(Atom selection, Atom target, Time time, long deadlineMs)
{
    Display* d = connection_.display();
    const ::Window w = window_.get();
    const Atom property = connection_.atom(AtomId::SelectionProperty);
    XConvertSelection(d, selection, target, property, w, time);
    XFlush(d);
    const auto notify = waitForNotify(selection, deadlineMs);
    if (!notify || notify->xselection.property == None || !connection_.alive())
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(d, w, notify->xselection.property, 0, kMaxReadBytes / 4, True,
        AnyPropertyType, &type, &format, &count, &after, &raw);
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (after > 0)
        XDeleteProperty(d, w, notify->xselection.property); // what was not read
    if (status != Success || format != 8 || !data)
        return std::nullopt; // INCR (format 32) and other kinds are not taken
    const std::string_view bytes(reinterpret_cast<const char*>(data.get()), count);
    if (type == connection_.atom(AtomId::Utf8String))
        return std::string(bytes);
    if (type == XA_STRING)
        return Latin1ToUtf8(bytes);
    return std::nullopt;
}

std::optional<std::string> Selections::read(bool primary, Time time)
{
    const Held& h = held_[primary ? 1 : 0];
    if (h.owned)
        return h.text;
    if (!window())
        return std::nullopt;
    const long deadline = NowMs() + kWaitMs;
    const Atom selection = atomOf(primary);
    if (XGetSelectionOwner(connection_.display(), selection) == None)
        return std::nullopt;
    if (auto text = convert(selection, connection_.atom(AtomId::Utf8String), time, deadline))
        return text;
    return convert(selection, XA_STRING, time, deadline);
}

} // namespace pm::x11
