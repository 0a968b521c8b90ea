/*
 * Owns and reads the clipboard and the primary selection as text. There is one Kind for each of
 * the two, and its address is the listener data of their objects. An incoming offer waits in
 * pending while its types arrive, then moves to selection or dragged when the compositor says what
 * it is for. read pulls the current offer through a pipe; own publishes a source, whose send
 * events write the kept text to the asker's descriptor until a cancelled event or the next own.
 * Both transfers block the calling thread up to a time limit and dispatch no Wayland events
 * meanwhile.
 */
#include "wayland_selection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "clocks.h"
#include "end_signals.h"
#include "primary-selection-unstable-v1-client.h"
#include "pm/utf8.h"

namespace pm::wayland {

// One offer of the compositor: its object and the types it names.
struct OfferRecord {
    void* proxy = nullptr; // wl_data_offer or zwp_primary_selection_offer_v1
    std::vector<std::string> mimes;
};

// An offer record sits in one place at a time: pending, selection or dragged. Its proxy is a bare
// pointer, so a record has to go through drop to end the object too, and primary must be right by
// then since it chooses the cast.
struct Selections::Kind {
    bool primary = false;
    Proxy<wl_data_device> dataDevice;
    Proxy<zwp_primary_selection_device_v1> primaryDevice;
    // The offers not yet placed, the selection's, and a drag's (which the
    // program never takes).
    std::map<void*, std::unique_ptr<OfferRecord>> pending;
    std::unique_ptr<OfferRecord> selection;
    std::unique_ptr<OfferRecord> dragged;
    Proxy<wl_data_source> dataSource;
    Proxy<zwp_primary_selection_source_v1> primarySource;
    bool owned = false;
    std::string text;

    ~Kind()
    {
        drop(selection);
        drop(dragged);
        for (auto& [p, r] : pending)
            drop(r);
    }
    void drop(std::unique_ptr<OfferRecord>& r)
    {
        if (!r)
            return;
        if (primary)
            DestroyProxy(static_cast<zwp_primary_selection_offer_v1*>(r->proxy));
        else
            DestroyProxy(static_cast<wl_data_offer*>(r->proxy));
        r.reset();
    }
    std::unique_ptr<OfferRecord> take(void* proxy)
    {
        const auto it = pending.find(proxy);
        if (it == pending.end())
            return nullptr;
        auto r = std::move(it->second);
        pending.erase(it);
        return r;
    }
    // A null proxy means that the selection is now empty: the old offer still goes, and read finds
    // nothing.
    void place(void* proxy)
    {
        drop(selection);
        selection = proxy ? take(proxy) : nullptr;
    }
    void lost()
    {
        owned = false;
        text.clear();
        dataSource.reset();
        primarySource.reset();
    }
};

std::vector<std::string_view> TextMimeTypes()
{
    return { "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING" };
}

std::string ChooseTextMime(const std::vector<std::string>& offered)
{
    // Our order decides, not the offer's: STRING followed by UTF8_STRING gives UTF8_STRING. The
    // match is exact, and an empty result means that no known text type is offered.
    for (std::string_view wanted : TextMimeTypes())
        if (std::find(offered.begin(), offered.end(), wanted) != offered.end())
            return std::string(wanted);
    return {};
}

// Reads until end of file or the limit. A timeout or a failed poll gives nullopt and loses what
// had arrived; a read error keeps it and counts as the end.
std::optional<std::string> ReadAll(int fd, std::size_t limit, int waitMs)
{
    const Millis deadline = MonotonicMillis() + waitMs;
    std::optional<std::string> out(std::in_place);
    char buffer[4096];
    for (;;) {
        // Measured against one deadline, so a writer that trickles bytes cannot stretch the wait.
        const Millis left = deadline - MonotonicMillis();
        if (left <= 0)
            return std::nullopt;
        pollfd p { fd, POLLIN, 0 };
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return out;
        // Cuts the last piece at the limit: with a limit of 5000 and 4096 held, a full buffer adds
        // 904.
        out->append(buffer, std::min(static_cast<std::size_t>(n), limit - out->size()));
        if (out->size() >= limit)
            return out;
    }
}

void WriteAll(int fd, std::string_view text, int waitMs)
{
    // A reader that has gone raises SIGPIPE: held back here, and taken
    // away before it is let through again.
    sigset_t pipe {};
    sigset_t before {};
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    // With a blocking descriptor a full pipe would hold write itself, past the deadline; this way
    // it returns EAGAIN and poll does the waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const Millis deadline = MonotonicMillis() + waitMs;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        const Millis left = deadline - MonotonicMillis();
        pollfd p { fd, POLLOUT, 0 };
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
    }
    // A zero timeout makes this a check: it takes a pending SIGPIPE and fails at once when there
    // is none. It has to come before the old mask returns, or the signal could be delivered then.
    timespec none {};
    while (sigtimedwait(&pipe, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

namespace {

using Kind = Selections::Kind;

Kind& KindOf(void* data) { return *static_cast<Kind*>(data); }

void AddOffer(Kind& k, void* proxy) { k.pending[proxy] = std::make_unique<OfferRecord>(OfferRecord { proxy, {} }); }

void MimeOffered(Kind& k, void* proxy, const char* mime)
{
    // Types are matched by the object's address, wherever its record now is, since an offer may
    // have left pending already.
    auto add = [&](std::unique_ptr<OfferRecord>& r) {
        if (r && r->proxy == proxy)
            r->mimes.emplace_back(mime);
    };
    if (const auto it = k.pending.find(proxy); it != k.pending.end())
        it->second->mimes.emplace_back(mime);
    add(k.selection);
    add(k.dragged);
}

void SendOwned(Kind& k, std::int32_t fd)
{
    // The descriptor is closed in either case: the reader takes that as the end of the text, and a
    // source no longer owned yields an empty one.
    if (k.owned)
        WriteAll(fd, k.text, kSelectionWaitMs);
    close(fd);
}

// ---- the clipboard

void OnDataOfferMime(void* data, wl_data_offer* offer, const char* mime) { MimeOffered(KindOf(data), offer, mime); }
void OnSourceActions(void*, wl_data_offer*, std::uint32_t) { }
void OnOfferAction(void*, wl_data_offer*, std::uint32_t) { }
const wl_data_offer_listener dataOfferListener { OnDataOfferMime, OnSourceActions, OnOfferAction };

void OnDataOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    AddOffer(KindOf(data), offer);
    // The offer's types follow directly after this event, so the listener has to be on before the
    // handler returns.
    wl_data_offer_add_listener(offer, &dataOfferListener, data);
}
void OnDragEnter(void* data, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* offer)
{
    Kind& k = KindOf(data);
    k.drop(k.dragged);
    // Taking the drag's offer out of pending lets leave and drop destroy it; otherwise it would
    // stay there until the Kind goes.
    k.dragged = offer ? k.take(offer) : nullptr;
}
void OnDragLeave(void* data, wl_data_device*) { KindOf(data).drop(KindOf(data).dragged); }
void OnDragMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) { }
void OnDrop(void* data, wl_data_device*) { KindOf(data).drop(KindOf(data).dragged); }
void OnSelection(void* data, wl_data_device*, wl_data_offer* offer) { KindOf(data).place(offer); }
const wl_data_device_listener dataDeviceListener { OnDataOffer, OnDragEnter, OnDragLeave, OnDragMotion, OnDrop,
    OnSelection };

void OnTarget(void*, wl_data_source*, const char*) { }
void OnSend(void* data, wl_data_source*, const char*, std::int32_t fd) { SendOwned(KindOf(data), fd); }
void OnCancelled(void* data, wl_data_source*) { KindOf(data).lost(); }
void OnDropPerformed(void*, wl_data_source*) { }
void OnDragFinished(void*, wl_data_source*) { }
void OnSourceAction(void*, wl_data_source*, std::uint32_t) { }
const wl_data_source_listener dataSourceListener { OnTarget, OnSend, OnCancelled, OnDropPerformed, OnDragFinished,
    OnSourceAction };

// ---- the primary selection

void OnPrimaryOfferMime(void* data, zwp_primary_selection_offer_v1* offer, const char* mime)
{
    MimeOffered(KindOf(data), offer, mime);
}
const zwp_primary_selection_offer_v1_listener primaryOfferListener { OnPrimaryOfferMime };

void OnPrimaryDataOffer(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
{
    AddOffer(KindOf(data), offer);
    zwp_primary_selection_offer_v1_add_listener(offer, &primaryOfferListener, data);
}
void OnPrimarySelection(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
{
    KindOf(data).place(offer);
}
const zwp_primary_selection_device_v1_listener primaryDeviceListener { OnPrimaryDataOffer, OnPrimarySelection };

void OnPrimarySend(void* data, zwp_primary_selection_source_v1*, const char*, std::int32_t fd)
{
    SendOwned(KindOf(data), fd);
}
void OnPrimaryCancelled(void* data, zwp_primary_selection_source_v1*) { KindOf(data).lost(); }
const zwp_primary_selection_source_v1_listener primarySourceListener { OnPrimarySend, OnPrimaryCancelled };

} // namespace

Selections::Selections(Display& display, const Seat& seat)
    : display_(display)
    , seat_(seat)
{
    const Globals& g = display.globals();
    // Both kinds exist even where the compositor lacks a global. The device then stays null, own
    // returns without owning and read finds no offer.
    for (int i = 0; i < 2; ++i) {
        kinds_[i] = std::make_unique<Kind>();
        kinds_[i]->primary = i == 1;
    }
    if (g.dataDeviceManager) {
        Kind& k = *kinds_[0];
        k.dataDevice.reset(wl_data_device_manager_get_data_device(g.dataDeviceManager.get(), seat.get()));
        wl_data_device_add_listener(k.dataDevice.get(), &dataDeviceListener, &k);
    }
    if (g.primarySelection) {
        Kind& k = *kinds_[1];
        k.primaryDevice.reset(zwp_primary_selection_device_manager_v1_get_device(g.primarySelection.get(), seat.get()));
        zwp_primary_selection_device_v1_add_listener(k.primaryDevice.get(), &primaryDeviceListener, &k);
    }
}

Selections::~Selections() = default;

void Selections::own(bool primary, std::string_view utf8)
{
    Kind& k = kind(primary);
    k.lost();
    const Globals& g = display_.globals();
    if (!primary && k.dataDevice) {
        k.dataSource.reset(wl_data_device_manager_create_data_source(g.dataDeviceManager.get()));
        wl_data_source_add_listener(k.dataSource.get(), &dataSourceListener, &k);
        for (std::string_view mime : TextMimeTypes())
            wl_data_source_offer(k.dataSource.get(), std::string(mime).c_str());
        wl_data_device_set_selection(k.dataDevice.get(), k.dataSource.get(), seat_.lastSerial());
    } else if (primary && k.primaryDevice) {
        k.primarySource.reset(zwp_primary_selection_device_manager_v1_create_source(g.primarySelection.get()));
        zwp_primary_selection_source_v1_add_listener(k.primarySource.get(), &primarySourceListener, &k);
        for (std::string_view mime : TextMimeTypes())
            zwp_primary_selection_source_v1_offer(k.primarySource.get(), std::string(mime).c_str());
        zwp_primary_selection_device_v1_set_selection(k.primaryDevice.get(), k.primarySource.get(), seat_.lastSerial());
    } else {
        return;
    }
    // No send event can come before the text is set, as handlers run from dispatch alone.
    k.owned = true;
    k.text = ValidUtf8(utf8);
    wl_display_flush(display_.get());
}

std::optional<std::string> Selections::read(bool primary)
{
    Kind& k = kind(primary);
    // Owned text is answered from memory. Through the compositor it would time out: the send event
    // needs a dispatch, and ReadAll does not dispatch.
    if (k.owned)
        return k.text.empty() ? std::nullopt : std::optional<std::string>(k.text);
    if (!k.selection || !display_.alive())
        return std::nullopt;
    const std::string mime = ChooseTextMime(k.selection->mimes);
    if (mime.empty())
        return std::nullopt;
    int fds[2] = { -1, -1 };
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor readEnd(fds[0]);
    if (primary)
        zwp_primary_selection_offer_v1_receive(
            static_cast<zwp_primary_selection_offer_v1*>(k.selection->proxy), mime.c_str(), fds[1]);
    else
        wl_data_offer_receive(static_cast<wl_data_offer*>(k.selection->proxy), mime.c_str(), fds[1]);
    // libwayland keeps a duplicate of the descriptor for sending, so ours can go. Left open, it
    // would keep the pipe from reaching end of file and ReadAll would run to its timeout.
    close(fds[1]);
    // The request has to leave before the wait, since nothing flushes it during ReadAll.
    wl_display_flush(display_.get());
    auto text = ReadAll(readEnd.get(), kMaxSelectionBytes, kSelectionWaitMs);
    if (!text || text->empty())
        return std::nullopt;
    if (mime == "STRING") {
        // Latin-1, as X's STRING is.
        std::string utf8;
        // A Latin-1 byte equals its code point: 0xE9 becomes U+00E9, two bytes in UTF-8. The cast
        // keeps bytes above 0x7F from turning negative where char is signed.
        for (const char c : *text)
            AppendUtf8(utf8, static_cast<unsigned char>(c));
        return utf8;
    }
    return ValidUtf8(*text);
}

} // namespace pm::wayland
