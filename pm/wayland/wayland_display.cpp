/*
 * Connects to the compositor, binds the globals the backend uses, and tracks outputs and the seat
 * from their events. In connect, the first round trip brings the globals to addGlobal, and the
 * second the events of the objects bound there, so that fixScale finds outputs to choose from. The
 * listeners gather an output's values in `pending`; outputDone publishes them as `current` and
 * raises a flag that takeOutputsChanged reads and clears. Listeners hold raw pointers to the
 * Display and to OutputStates, so neither may move while connected.
 */
#include "wayland_display.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "primary-selection-unstable-v1-client.h"
#include "viewporter-client.h"
#include "wayland_environment.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace pm::wayland {
namespace {

// The versions the backend speaks; a compositor's older one is used as it is.
constexpr std::uint32_t kCompositorVersion = 4; // damage_buffer
constexpr std::uint32_t kLayerShellVersion = 4; // on-demand keyboard
constexpr std::uint32_t kSeatVersion = 7;
// Raising a version needs a handler for each event it adds: libwayland aborts when an event
// arrives whose listener entry is null.
constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kDataDeviceVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
    std::uint32_t wanted)
{
    // Asking for more than the compositor offers is a protocol error. Offered 6 and wanted 4 binds
    // 4; offered 3 binds 3.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    static_cast<Display*>(data)->addGlobal(name, interface, version);
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) { static_cast<Display*>(data)->removeGlobal(name); }

const wl_registry_listener registryListener { OnGlobal, OnGlobalRemove };

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t caps) { static_cast<Display*>(data)->seatChanged(caps); }
void OnSeatName(void*, wl_seat*, const char*) { }
const wl_seat_listener seatListener { OnSeatCapabilities, OnSeatName };

OutputState& StateOf(void* data) { return *static_cast<OutputState*>(data); }

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
    const char*, const char*, std::int32_t)
{
    // Once xdg-output has given a logical position, a later geometry event must not overwrite it.
    if (!StateOf(data).logicalKnown) {
        StateOf(data).pending.x = x;
        StateOf(data).pending.y = y;
    }
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    // A compositor may list other modes as well; the size comes from the current one.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        StateOf(data).modeWidth = width;
        StateOf(data).modeHeight = height;
    }
}

// Kept at 1 or more, since outputDone divides by it.
void OnScale(void* data, wl_output*, std::int32_t factor) { StateOf(data).pending.scale = std::max(1, factor); }
void OnName(void*, wl_output*, const char*) { }
void OnDescription(void*, wl_output*, const char*) { }

void OnOutputDone(void* data, wl_output*) { StateOf(data).owner->outputDone(StateOf(data)); }

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    StateOf(data).logicalKnown = true;
    StateOf(data).pending.x = x;
    StateOf(data).pending.y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    // Also tells outputDone to keep this size instead of working one out from the mode.
    StateOf(data).logicalKnown = true;
    StateOf(data).pending.width = width;
    StateOf(data).pending.height = height;
}

void OnXdgDone(void* data, zxdg_output_v1* xdg)
{
    // From version 3 the wl_output's done stands for this one.
    if (zxdg_output_v1_get_version(xdg) < 3)
        StateOf(data).owner->outputDone(StateOf(data));
}

void OnXdgName(void*, zxdg_output_v1*, const char*) { }
void OnXdgDescription(void*, zxdg_output_v1*, const char*) { }

const zxdg_output_v1_listener xdgOutputListener { OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName,
    OnXdgDescription };

const wl_output_listener outputListener { OnGeometry, OnMode, OnOutputDone, OnScale, OnName, OnDescription };

} // namespace

Display::Display(wl_display* display)
    : display_(display)
{
}

std::unique_ptr<Display> Display::connect()
{
    if (!EnvironmentNamesCompositor())
        return nullptr;
    // With nullptr, libwayland falls back to the socket wayland-0 when WAYLAND_DISPLAY is unset,
    // so the environment is asked first.
    wl_display* raw = wl_display_connect(nullptr);
    if (!raw)
        return nullptr;
    // From here the Display owns the connection, and the early returns below close it through the
    // destructor.
    std::unique_ptr<Display> d(new Display(raw));
    d->registry_.reset(wl_display_get_registry(raw));
    wl_registry_add_listener(d->registry_.get(), &registryListener, d.get());
    // The globals, then what the outputs say of themselves.
    if (!d->roundtrip() || !d->roundtrip())
        return nullptr;
    // These three are required. The other globals may be missing and then stay null, so their
    // users must test for that.
    if (!d->globals_.compositor || !d->globals_.shm || !d->globals_.layerShell)
        return nullptr;
    d->fixScale();
    return d;
}

Display::~Display()
{
    // The proxies must go before the connection they belong to, and the outputs' objects go before
    // the managers that made them.
    outputs_.clear();
    globals_ = Globals {};
    registry_.reset();
    wl_display_disconnect(display_);
}

int Display::fd() const { return wl_display_get_fd(display_); }

bool Display::check()
{
    // A libwayland display error is fatal to the connection, so alive_ is not set back to true
    // here.
    if (alive_ && wl_display_get_error(display_) != 0)
        alive_ = false;
    return alive_;
}

bool Display::roundtrip()
{
    if (!alive_)
        return false;
    // Blocks until the compositor has answered, and runs listeners meanwhile: addGlobal,
    // outputDone and seatChanged can be called from inside this line.
    if (wl_display_roundtrip(display_) < 0)
        alive_ = false;
    return check();
}

void Display::addGlobal(std::uint32_t name, const char* interface, std::uint32_t version)
{
    wl_registry* r = registry_.get();
    // For a global other than an output, the first one offered is kept; a second seat, for
    // instance, is ignored while the first is bound.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals_.compositor) {
        globals_.compositor.reset(Bind<wl_compositor>(r, name, &wl_compositor_interface, version, kCompositorVersion));
        compositorVersion_ = std::min(version, kCompositorVersion);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !globals_.shm) {
        globals_.shm.reset(Bind<wl_shm>(r, name, &wl_shm_interface, version, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !globals_.layerShell) {
        globals_.layerShell.reset(
            Bind<zwlr_layer_shell_v1>(r, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion));
        layerShellVersion_ = std::min(version, kLayerShellVersion);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals_.seat) {
        globals_.seat.reset(Bind<wl_seat>(r, name, &wl_seat_interface, version, kSeatVersion));
        seatName_ = name;
        // Nothing is known of its devices until the capabilities event reaches seatChanged.
        seatCapabilities_ = 0;
        wl_seat_add_listener(globals_.seat.get(), &seatListener, this);
    } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0 && !globals_.dataDeviceManager) {
        globals_.dataDeviceManager.reset(
            Bind<wl_data_device_manager>(r, name, &wl_data_device_manager_interface, version, kDataDeviceVersion));
    } else if (std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0
        && !globals_.primarySelection) {
        globals_.primarySelection.reset(Bind<zwp_primary_selection_device_manager_v1>(
            r, name, &zwp_primary_selection_device_manager_v1_interface, version, 1));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !globals_.xdgOutputManager) {
        globals_.xdgOutputManager.reset(
            Bind<zxdg_output_manager_v1>(r, name, &zxdg_output_manager_v1_interface, version, kXdgOutputVersion));
        // Outputs announced before the manager get their xdg-output now; those that come later get
        // it as they are added.
        for (const auto& [n, o] : outputs_)
            watchOutput(*o);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !globals_.viewporter) {
        globals_.viewporter.reset(Bind<wp_viewporter>(r, name, &wp_viewporter_interface, version, 1));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 && !globals_.subcompositor) {
        globals_.subcompositor.reset(Bind<wl_subcompositor>(r, name, &wl_subcompositor_interface, version, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto state = std::make_unique<OutputState>();
        state->pending.name = name;
        state->output.reset(Bind<wl_output>(r, name, &wl_output_interface, version, kOutputVersion));
        state->owner = this;
        // The reference outlives the move into the map, since the unique_ptr moves and the
        // OutputState stays where it is.
        OutputState& o = *state;
        wl_output_add_listener(o.output.get(), &outputListener, &o);
        outputs_.emplace(name, std::move(state));
        watchOutput(o);
    }
}

void Display::watchOutput(OutputState& o)
{
    // Called from both sides, whichever of manager and output comes first, so it does nothing
    // until both exist or when the output is already watched.
    if (!globals_.xdgOutputManager || o.xdgOutput)
        return;
    o.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(globals_.xdgOutputManager.get(), o.output.get()));
    zxdg_output_v1_add_listener(o.xdgOutput.get(), &xdgOutputListener, &o);
}

void Display::removeGlobal(std::uint32_t name)
{
    if (const auto it = outputs_.find(name); it != outputs_.end()) {
        // An output that left before its first done was not in any layout, so its going changes
        // nothing.
        const bool shown = it->second->done;
        outputs_.erase(it);
        outputsChanged_ = outputsChanged_ || shown;
    } else if (name == seatName_) {
        // The seat went: its devices with it. A new one is taken when it comes.
        globals_.seat.reset();
        seatName_ = 0;
        // Tells the watcher that no devices are left, after the seat's proxy has been dropped.
        seatChanged(0);
    }
}

void Display::outputDone(OutputState& o)
{
    OutputGeometry g = o.pending;
    if (!o.logicalKnown) {
        // Without xdg-output the logical size is the mode's at the output's
        // scale (a transform aside).
        g.width = o.modeWidth / std::max(1, g.scale);
        // A mode of 3840 by 2160 at scale 2 gives 1920 by 1080.
        g.height = o.modeHeight / std::max(1, g.scale);
    }
    o.pending = g;
    // A done that changes nothing raises no flag. The first one passes even if equal, because
    // `done` is still false.
    if (o.done && o.current == g)
        return;
    o.current = g;
    o.done = true;
    outputsChanged_ = true;
    // Applies when connect found no finished output; once scale_ is set, later outputs leave it
    // alone.
    if (scale_ == 0 && fixScaleAtDone_)
        scale_ = g.scale;
}

DesktopLayout Display::layout() const
{
    std::vector<OutputGeometry> known;
    for (const auto& [name, o] : outputs_)
        if (o->done)
            known.push_back(o->current);
    // scale_ is 0 until an output has decided it, and the layout then gets 1.
    return DesktopLayout(std::move(known), std::max(1, scale_));
}

// The pointer is borrowed and goes when removeGlobal drops the output. An unknown name gives
// nullptr.
wl_output* Display::output(std::uint32_t name) const
{
    const auto it = outputs_.find(name);
    return it == outputs_.end() ? nullptr : it->second->output.get();
}

void Display::fixScale()
{
    std::vector<OutputGeometry> known;
    for (const auto& [name, o] : outputs_)
        if (o->done)
            known.push_back(o->current);
    // Chosen once for the connection from the outputs finished by now.
    if (!known.empty())
        scale_ = DesktopScale(known);
    // A compositor that showed no output yet: the first one to come decides.
    fixScaleAtDone_ = known.empty();
}

void Display::seatChanged(std::uint32_t capabilities)
{
    seatCapabilities_ = capabilities;
    // The watcher may be unset while connecting; the capabilities are stored first, so they are
    // not lost.
    if (seatWatch_)
        seatWatch_(capabilities);
}

bool Display::takeOutputsChanged() { return std::exchange(outputsChanged_, false); }

} // namespace pm::wayland
