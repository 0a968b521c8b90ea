// The Wayland desktop. Surfaces are layer surfaces (wayland_surface.h) that
// show the core's finished pixels from shared memory; the seat's input and
// the signals are translated into the backend's events, and the wait sleeps
// in poll() on the connection and the signal pipe until the next deadline
// (the core's, or a held key's next repeat).
//
// What the compositor sends is taken in by libwayland's listeners, which
// only note it; the backend acts on it (a new layout, a surface the
// compositor closed, a picture owed) after each dispatch, never from inside
// one. When the connection fails the program is not ended: one Quit is
// reported, and from then on every call does nothing, so the program can
// save its settings and end as after any other quit.
#include "wayland_backend.h"

#include <poll.h>
#include <time.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "clocks.h"
#include "end_signals.h"
#include "wayland_display.h"
#include "wayland_layout.h"
#include "wayland_seat.h"
#include "wayland_selection.h"
#include "wayland_surface.h"

namespace pm::wayland {
namespace {

constexpr double kBaseDpi = 96.0;

class WaylandBackend final : public Backend, public SeatHost {
public:
    explicit WaylandBackend(std::unique_ptr<Display> display);
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    DeviceSize screenSize() const override { return layout_.size(); }
    std::vector<Monitor> monitors() const override;
    // The output's integer scale is the font resolution's.
    double dpi() const override { return kBaseDpi * layout_.scale(); }
    SurfaceId createSurface(const SurfaceSpec& spec) override;
    void destroySurface(SurfaceId id) override;
    void setSurfaceRect(SurfaceId id, DeviceRect rect) override;
    void setSurfaceTitle(SurfaceId, std::string_view) override { } // layer surfaces have no title
    void showSurface(SurfaceId id, bool visible) override;
    void raiseSurface(SurfaceId id) override;
    [[gnu::hot]] void present(SurfaceId id, const PixelView& pixels, DeviceRect damage) override;
    // A tile goes into the buffer that is to be committed next, on top of
    // the picture the last commit showed: the core need not put it into its
    // own pixels first.
    bool showsTiles() const override { return true; }
    [[gnu::hot]] void presentTile(SurfaceId id, const PixelView& tile, DevicePoint at) override;
    bool grabInput(SurfaceId id) override;
    void releaseInput() override;
    DevicePoint pointerPosition() const override { return seat_ ? seat_->pointerPosition() : DevicePoint {}; }
    [[gnu::hot]] std::optional<Event> nextEvent() override;
    [[gnu::hot]] void waitForEvent(std::optional<Millis> deadline) override;
    [[gnu::hot]] Millis now() const override { return MonotonicMillis(); }
    [[gnu::hot]] Millis wallOffset() const override { return WallOffsetMillis(); }
    void setClipboardText(std::string_view utf8, bool primary) override;
    std::optional<std::string> clipboardText(bool primary) override;

private:
    // SeatHost
    InputTarget locate(const wl_surface* s) const override;
    int scale() const override { return layout_.scale(); }
    void post(Event e) override;

    bool alive() const { return display_->alive(); }
    [[gnu::hot]] Surface* find(SurfaceId id) const;
    void report(EventKind kind, SurfaceId id = 0);
    // Reads what the compositor and the signals have for us into the queue,
    // without waiting, and acts on what the listeners noted.
    [[gnu::hot]] void pump();
    [[gnu::hot]] void afterDispatch();
    void relayout();
    void relocate(SurfaceId id, Surface& s);
    // Layer surfaces stand in the order they were made, the older above:
    // any that stands above one the core raised over it is made anew.
    [[gnu::hot]] void restack();
    // Binds the seat's devices and the selections once the seat is known
    // (a look at each dispatch; the binding itself seldom).
    [[gnu::hot]] void takeSeat()
    {
        if (!seat_ || seat_->get() != display_->globals().seat.get())
            changeSeat();
    }
    void changeSeat();
    // Commits what was presented since the last wait.
    [[gnu::hot]] void commitPresents();

    std::unique_ptr<Display> display_; // first in, last out
    SignalPipe signals_;
    DesktopLayout layout_;
    std::unique_ptr<Seat> seat_;
    std::unique_ptr<Selections> selections_;
    std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
    std::map<SurfaceId, std::uint64_t> stacking_; // the core's order: higher stands above
    std::uint64_t raises_ = 0;
    std::uint64_t births_ = 0;
    SurfaceId nextId_ = 1;
    std::deque<Event> queue_;
    std::optional<SurfaceId> grab_;
    std::unique_ptr<InputCapture> capture_;
    bool captureHadKeyboard_ = false;
    bool quitReported_ = false;
    // A raise, a show or a new surface since the last restack.
    bool stackingChanged_ = false;
    // The signal pipe is read only when poll said so (or a call was
    // interrupted), so a tick reads nothing it need not.
    bool signalsMayHold_ = true;
    // A present since the last commitPresents.
    bool presented_ = false;
};

WaylandBackend::WaylandBackend(std::unique_ptr<Display> display)
    : display_(std::move(display))
    , layout_(display_->layout())
{
    display_->takeOutputsChanged();
    takeSeat();
}

WaylandBackend::~WaylandBackend()
{
    display_->watchSeat(nullptr);
    capture_.reset();
    surfaces_.clear();
    selections_.reset();
    seat_.reset();
    if (alive())
        wl_display_flush(display_->get());
}

void WaylandBackend::changeSeat()
{
    wl_seat* seat = display_->globals().seat.get();
    if (seat_ && seat_->get() == seat)
        return;
    display_->watchSeat(nullptr);
    selections_.reset();
    seat_.reset();
    if (!seat)
        return;
    seat_ = std::make_unique<Seat>(seat, *this);
    seat_->capabilities(display_->seatCapabilities());
    display_->watchSeat([this](std::uint32_t caps) {
        if (seat_)
            seat_->capabilities(caps);
    });
    selections_ = std::make_unique<Selections>(*display_, *seat_);
}

std::vector<Monitor> WaylandBackend::monitors() const
{
    std::vector<Monitor> list = layout_.monitors();
    return list.empty() ? Backend::monitors() : list;
}

Surface* WaylandBackend::find(SurfaceId id) const
{
    const auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : it->second.get();
}

SurfaceId WaylandBackend::createSurface(const SurfaceSpec& spec)
{
    const SurfaceId id = nextId_++;
    surfaces_.emplace(id, std::make_unique<Surface>(*display_, spec, births_));
    stacking_[id] = ++raises_;
    stackingChanged_ = true;
    return id;
}

void WaylandBackend::destroySurface(SurfaceId id)
{
    if (grab_ == id)
        releaseInput();
    std::erase_if(queue_, [id](const Event& e) { return e.surface == id; });
    surfaces_.erase(id);
    stacking_.erase(id);
}

void WaylandBackend::setSurfaceRect(SurfaceId id, DeviceRect rect)
{
    if (Surface* s = find(id); s && alive())
        s->setRect(rect, layout_);
}

void WaylandBackend::showSurface(SurfaceId id, bool visible)
{
    Surface* s = find(id);
    if (!s || !alive())
        return;
    if (visible) {
        stacking_[id] = ++raises_; // a window shown stands above the others
        stackingChanged_ = true;
    }
    s->show(visible, layout_);
}

void WaylandBackend::raiseSurface(SurfaceId id)
{
    if (find(id)) {
        stacking_[id] = ++raises_;
        stackingChanged_ = true;
    }
}

void WaylandBackend::present(SurfaceId id, const PixelView& pixels, DeviceRect damage)
{
    if (Surface* s = find(id); s && alive()) {
        s->present(pixels, damage);
        presented_ = true;
    }
}

void WaylandBackend::presentTile(SurfaceId id, const PixelView& tile, DevicePoint at)
{
    if (Surface* s = find(id); s && alive()) {
        s->presentTile(tile, at);
        presented_ = true;
    }
}

void WaylandBackend::commitPresents()
{
    if (!std::exchange(presented_, false))
        return;
    for (const auto& [id, s] : surfaces_)
        s->flush();
}

bool WaylandBackend::grabInput(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || !s->shown() || !alive())
        return false;
    // The pressed button's implicit grab already brings the pointer's
    // motion to the surface it went down on; the keys of the drag need a
    // surface that takes the keyboard, and a drag begun without a button
    // needs the pointer too.
    capture_ = InputCapture::create(*display_, s->outputName());
    captureHadKeyboard_ = false;
    if (!capture_ && !(seat_ && seat_->buttonHeld()))
        return false;
    grab_ = id;
    return true;
}

void WaylandBackend::releaseInput()
{
    grab_.reset();
    capture_.reset();
    if (alive())
        wl_display_flush(display_->get());
}

InputTarget WaylandBackend::locate(const wl_surface* ws) const
{
    InputTarget t;
    if (!ws)
        return t;
    if (capture_ && capture_->holds(ws)) {
        const Surface* s = grab_ ? find(*grab_) : nullptr;
        const int output = layout_.indexOf(capture_->outputName());
        if (!s || output < 0)
            return t;
        const DeviceRect o = layout_.deviceRect(layout_.outputs()[static_cast<std::size_t>(output)]);
        t.id = *grab_;
        t.origin = { o.x, o.y };
        t.surfaceOrigin = { s->shownRect().x, s->shownRect().y };
        t.takesText = s->takesText();
        return t;
    }
    for (const auto& [id, s] : surfaces_)
        if (s->holds(ws)) {
            t.id = id;
            t.origin = { s->shownRect().x, s->shownRect().y };
            t.surfaceOrigin = t.origin;
            t.takesText = s->takesText();
            return t;
        }
    return t;
}

void WaylandBackend::post(Event e)
{
    if (e.kind == EventKind::Motion && !queue_.empty()) {
        Event& last = queue_.back();
        if (last.kind == EventKind::Motion && last.surface == e.surface && last.modifiers == e.modifiers) {
            last = std::move(e);
            return;
        }
    }
    queue_.push_back(std::move(e));
}

void WaylandBackend::report(EventKind kind, SurfaceId id)
{
    Event e;
    e.kind = kind;
    e.surface = id;
    e.time = now();
    queue_.push_back(std::move(e));
}

void WaylandBackend::setClipboardText(std::string_view utf8, bool primary)
{
    if (selections_ && alive())
        selections_->own(primary, utf8);
}

std::optional<std::string> WaylandBackend::clipboardText(bool primary)
{
    if (!selections_ || !alive())
        return std::nullopt;
    return selections_->read(primary);
}

std::optional<Event> WaylandBackend::nextEvent()
{
    if (queue_.empty())
        pump();
    if (queue_.empty())
        return std::nullopt;
    Event e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

void WaylandBackend::pump()
{
    if (alive()) {
        if (wl_display_dispatch_pending(display_->get()) < 0)
            display_->check();
        afterDispatch();
        wl_display_flush(display_->get());
        display_->check();
    }
    const bool signalled = signalsMayHold_ && signals_.drain();
    signalsMayHold_ = false;
    if (signalled)
        report(EventKind::Quit);
    if (!alive() && !quitReported_) {
        quitReported_ = true;
        grab_.reset();
        report(EventKind::Quit);
    }
}

void WaylandBackend::afterDispatch()
{
    takeSeat();
    if (display_->takeOutputsChanged())
        relayout();
    for (const auto& [id, s] : surfaces_) {
        if (s->wasClosed()) {
            // Made anew on another output: its order there is to be seen to.
            stackingChanged_ = true;
            relocate(id, *s);
        }
        if (s->owesPicture()) {
            s->pictureAsked();
            Event e;
            e.kind = EventKind::Damaged;
            e.surface = id;
            e.damage = { 0, 0, s->rect().width, s->rect().height };
            e.time = now();
            queue_.push_back(std::move(e));
        }
    }
    if (seat_) {
        seat_->repeatDue(now());
        // The drag's keyboard went to another client: the grab is lost. A
        // surface of ours made anew (restacked) gives the keyboard up and
        // takes it again in one go of the compositor's: a roundtrip shows
        // whether it came back.
        if (grab_ && capture_) {
            bool ours = locate(seat_->keyboardFocus()).id != 0;
            if (!ours && captureHadKeyboard_ && display_->roundtrip()) {
                wl_display_dispatch_pending(display_->get());
                ours = locate(seat_->keyboardFocus()).id != 0;
            }
            if (ours) {
                captureHadKeyboard_ = true;
            } else if (captureHadKeyboard_ && grab_) {
                const SurfaceId lost = *grab_;
                grab_.reset();
                report(EventKind::FocusLost, lost);
            }
        }
    }
}

void WaylandBackend::relayout()
{
    layout_ = display_->layout();
    stackingChanged_ = true;
    for (const auto& [id, s] : surfaces_) {
        s->retry();
        relocate(id, *s);
    }
}

void WaylandBackend::relocate(SurfaceId id, Surface& s)
{
    // The core follows, as it follows a window manager's move.
    if (const auto at = s.relocate(layout_)) {
        Event e;
        e.kind = EventKind::Moved;
        e.surface = id;
        e.rootPosition = *at;
        e.time = now();
        queue_.push_back(std::move(e));
    }
}

void WaylandBackend::restack()
{
    if (!std::exchange(stackingChanged_, false))
        return;
    // Per layer and output: the core's order, topmost first.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::pair<std::uint64_t, Surface*>>> groups;
    for (const auto& [id, s] : surfaces_)
        if (s->shown() && s->mapped())
            groups[{ s->layer(), s->outputName() }].emplace_back(stacking_[id], s.get());
    for (auto& [key, order] : groups) {
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Each must be older than all above it, the outline's strips among
        // themselves aside; from the first that is not, all are made anew,
        // each then below the one before.
        std::size_t first = order.size();
        for (std::size_t i = 1; i < order.size() && first == order.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (order[j].second->birth() > order[i].second->birth()
                    && !(order[j].second->helper() && order[i].second->helper())) {
                    first = i;
                    break;
                }
        for (std::size_t i = first; i < order.size(); ++i)
            order[i].second->remap(layout_);
    }
}

void WaylandBackend::waitForEvent(std::optional<Millis> deadline)
{
    // The start is over: a signal from now on is seen here.
    signals_.listen();
    for (;;) {
        if (alive()) {
            // All that a round of messages presented is one commit a
            // surface, and the compositor lets go of one buffer.
            commitPresents();
            restack();
        }
        pump();
        if (!queue_.empty())
            return;
        const std::optional<Millis> repeat = seat_ ? seat_->repeatDeadline() : std::nullopt;
        const std::int64_t nowNs = MonotonicNanos();
        if (deadline && *deadline * 1'000'000 <= nowNs)
            return;
        if (!deadline && !alive())
            return; // nothing can come any more: let the program end
        std::optional<std::int64_t> wakeNs;
        if (deadline)
            wakeNs = *deadline * 1'000'000;
        if (repeat && alive())
            wakeNs = std::min(wakeNs.value_or(*repeat * 1'000'000), *repeat * 1'000'000);
        wl_display* d = display_->get();
        bool reading = false;
        if (alive()) {
            if (wl_display_prepare_read(d) != 0)
                continue; // events already queued: the next round dispatches them
            reading = true;
            wl_display_flush(d);
        }
        std::array<pollfd, 2> fds {};
        nfds_t count = 0;
        if (reading)
            fds[count++] = { display_->fd(), POLLIN, 0 };
        if (signals_.readEnd() >= 0)
            fds[count++] = { signals_.readEnd(), POLLIN, 0 };
        timespec timeout {};
        if (wakeNs) {
            const std::int64_t remaining = std::max<std::int64_t>(0, *wakeNs - nowNs);
            timeout = { static_cast<time_t>(remaining / 1'000'000'000), static_cast<long>(remaining % 1'000'000'000) };
        }
        const int ready = ppoll(fds.data(), count, wakeNs ? &timeout : nullptr, nullptr);
        if (reading) {
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
                if (wl_display_read_events(d) < 0)
                    display_->check();
            } else {
                wl_display_cancel_read(d);
            }
        }
        if (ready < 0 && errno != EINTR)
            return;
        // Interrupted (a signal's handler has written the pipe) or readable.
        if (ready < 0 || (signals_.readEnd() >= 0 && fds[count - 1].revents != 0))
            signalsMayHold_ = true;
    }
}

// The connection CanRun made, kept for OpenBackend: a second connection
// would cost the start a second round of the compositor's globals, and a
// socket handed down in $WAYLAND_SOCKET can be used only once.
std::unique_ptr<Display>& Probed()
{
    static std::unique_ptr<Display> display;
    return display;
}

} // namespace

bool CanRun()
{
    if (!Probed())
        Probed() = Display::connect();
    return Probed() != nullptr;
}

std::unique_ptr<Backend> OpenBackend()
{
    std::unique_ptr<Display> display = std::move(Probed());
    if (!display)
        display = Display::connect();
    if (!display)
        return nullptr;
    return std::make_unique<WaylandBackend>(std::move(display));
}

} // namespace pm::wayland
