// The connection to the compositor: the wl_display, the globals the backend
// binds (the compositor, shared memory, layer-shell, the seat, the data
// devices, xdg-output, the viewporter, the sub-compositor) and the outputs
// with their places.
// Everything the compositor sends about outputs is gathered here until an
// output's `done`; the layout the backend works with changes only then.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "wayland_layout.h"
#include "wayland_proxy.h"

struct wl_display;

namespace pm::wayland {

class Display;

struct Globals {
    Proxy<wl_compositor> compositor;
    Proxy<wl_shm> shm;
    Proxy<zwlr_layer_shell_v1> layerShell;
    Proxy<wl_seat> seat;
    Proxy<wl_data_device_manager> dataDeviceManager;
    Proxy<zwp_primary_selection_device_manager_v1> primarySelection;
    Proxy<zxdg_output_manager_v1> xdgOutputManager;
    Proxy<wp_viewporter> viewporter;
    Proxy<wl_subcompositor> subcompositor;
};

// What the compositor has said of one output so far.
struct OutputState {
    Proxy<wl_output> output;
    Proxy<zxdg_output_v1> xdgOutput;
    OutputGeometry pending;
    OutputGeometry current;
    int modeWidth = 0; // pixels, for a compositor without xdg-output
    int modeHeight = 0;
    bool logicalKnown = false; // xdg-output gave the logical rectangle
    bool done = false;
    Display* owner = nullptr;
};

class Display {
public:
    // Connects to $WAYLAND_DISPLAY (or an inherited $WAYLAND_SOCKET) and
    // learns the globals and the outputs; nullptr when there is no
    // compositor, or it offers no layer-shell or shared memory.
    static std::unique_ptr<Display> connect();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    wl_display* get() const { return display_; }
    int fd() const;
    // False once the connection has failed: nothing more comes or goes.
    bool alive() const { return alive_; }
    // Looks at the connection's error state after a call that may fail.
    bool check();
    bool roundtrip();
    const Globals& globals() const { return globals_; }
    unsigned compositorVersion() const { return compositorVersion_; }
    unsigned layerShellVersion() const { return layerShellVersion_; }

    // The outputs as they stand after their last `done`, at the desktop's
    // scale (fixed when the connection opens: the core measures its fonts
    // once).
    DesktopLayout layout() const;
    wl_output* output(std::uint32_t name) const;
    // Whether the outputs changed since the last call.
    bool takeOutputsChanged();
    // The seat's devices (wl_seat.capabilities), which come with the first
    // roundtrip, before any Seat can listen; `watch` hears of later changes.
    std::uint32_t seatCapabilities() const { return seatCapabilities_; }
    void watchSeat(std::function<void(std::uint32_t)> watch) { seatWatch_ = std::move(watch); }
    void seatChanged(std::uint32_t capabilities);

    // Called by the registry and output listeners.
    void addGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void removeGlobal(std::uint32_t name);
    void outputDone(OutputState& o);

private:
    explicit Display(wl_display* display);
    void watchOutput(OutputState& o);
    // The desktop's scale, from the outputs known when the connection opens.
    void fixScale();

    wl_display* display_;
    bool alive_ = true;
    Proxy<wl_registry> registry_;
    Globals globals_;
    unsigned compositorVersion_ = 0;
    unsigned layerShellVersion_ = 0;
    std::uint32_t seatName_ = 0;
    std::uint32_t seatCapabilities_ = 0;
    std::function<void(std::uint32_t)> seatWatch_;
    std::map<std::uint32_t, std::unique_ptr<OutputState>> outputs_; // by registry name, in their order
    int scale_ = 0; // 0 until the first outputs are known
    bool fixScaleAtDone_ = false;
    bool outputsChanged_ = false;
};

} // namespace pm::wayland
