// One top-level surface of the core as a layer surface: the clock's frame on
// the top layer, dialogs and the tracking outline on the overlay layer, each
// anchored to its output's top-left corner with margins for its place and an
// exclusive zone of -1, so that no panel's zone moves it. A layer surface can
// be neither raised nor moved to another output: for either it is made anew
// (an Instance), and the old one stays on the screen until the new one shows
// the picture, so nothing flickers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pm/backend.h"
#include "wayland_buffers.h"
#include "wayland_display.h"
#include "wayland_layout.h"

namespace pm::wayland {

// The namespace every surface of the program gives the compositor (what a
// compositor's rules match on): the program's name; a window list has
// nothing else to show.
const char* LayerNamespace();

class Surface {
public:
    // `births` counts the layer surfaces made on the connection: their order
    // is their stacking order within a layer.
    Surface(Display& display, const SurfaceSpec& spec, std::uint64_t& births);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    SurfaceRole role() const { return role_; }
    // The tracking outline's strips: no input, and no order among themselves.
    bool helper() const { return role_ == SurfaceRole::Overlay; }
    bool takesText() const { return takesText_; }
    bool shown() const { return shown_; }
    bool mapped() const { return instance_ != nullptr; }
    // The rectangle the core asked for, and the one its layer surface shows
    // (the same at a scale of 1).
    const DeviceRect& rect() const { return rect_; }
    DeviceRect shownRect() const;
    std::uint32_t layer() const;
    std::uint32_t outputName() const;
    std::uint64_t birth() const;
    bool holds(const wl_surface* s) const;
    // The compositor took the layer surface away (its output went), and
    // making it anew is worth a try: a compositor that closes the new one
    // too is not asked again until the outputs change (retry).
    bool wasClosed() const;
    void retry() { givenUp_ = false; }
    // The core's next present should be whole: one found no buffer free, or
    // came before the compositor had configured the surface.
    bool owesPicture() const;
    void pictureAsked() { owed_ = false; }

    void show(bool visible, const DesktopLayout& layout);
    void setRect(DeviceRect r, const DesktopLayout& layout);
    // Both go into the open buffer (wayland_buffers.h), which flush()
    // commits. A tile (pels the core's pixels lack) is shown only on top of
    // a picture the buffers hold; without one the whole picture is owed.
    // A tile that comes while no present has opened a buffer is shown on a
    // sub-surface instead (tile_layers.h), and flush() commits no buffer; a
    // buffer opened while tiles are shown takes their pels, and its commit
    // hides them.
    [[gnu::hot]] void present(const PixelView& pixels, DeviceRect damage);
    [[gnu::hot]] void presentTile(const PixelView& tile, DevicePoint at);
    // Commits what the presents since the last commit put in; true when it
    // did.
    [[gnu::hot]] bool flush();
    // Makes the layer surface anew where the rectangle is: it then stands
    // below every other surface of its layer on its output.
    void remap(const DesktopLayout& layout);
    // The outputs changed, or the compositor closed the layer surface: the
    // surface stays on its output (whose place on the screen may have
    // moved), or goes to the output that now shows its rectangle, moved
    // onto it when none does. Returns its new top-left corner when that
    // differs from the core's.
    std::optional<DevicePoint> relocate(const DesktopLayout& layout);

    // Called by the layer surface's listener.
    struct Instance;
    void configured(Instance& instance, std::uint32_t serial);
    void closed(Instance& instance);

private:
    std::unique_ptr<Instance> makeInstance(const Placement& p, const DesktopLayout& layout);
    // Whether a present can go into a buffer now: false when the surface
    // shows nothing (nothing to do) or a picture is owed.
    [[gnu::hot]] ShmBuffer* openBuffer(std::size_t* slot, bool* fresh);
    // A tile on a sub-surface, when it can go there: its place made whole
    // units of the scale with the pels the screen shows around it.
    [[gnu::hot]] bool showOnLayer(const PixelView& tile, DevicePoint at);
    // The tiles shown go into the buffer just opened, and below the surface
    // at its commit.
    void takeLayers(std::size_t slot, ShmBuffer& buffer);
    [[gnu::hot]] void addDamage(const DeviceRect& d);
    // The new instance took over: the old one may go.
    [[gnu::hot]] void commit(std::size_t slot);
    // Margins and size to the compositor, for the next commit.
    void place(Instance& instance, const Placement& p);
    // Acknowledges the configure the surface's next commit answers.
    void acknowledge(Instance& instance);
    // Commits the instance's state with no new buffer: a move, a restack.
    void commitState(Instance& instance);
    std::uint32_t keyboardInteractivity() const;

    Display& display_;
    std::uint64_t& births_;
    SurfaceRole role_;
    bool takesText_;
    DeviceRect rect_;
    bool shown_ = false;
    bool owed_ = false;
    bool givenUp_ = false;
    int scale_ = 1;
    DeviceSize picture_; // the core's pixels, as the last present gave them
    BufferRing ring_;
    std::vector<std::uint32_t> scratch_; // a tile made whole units of the scale
    // The open buffer's changes, as the compositor is told of them; a few
    // rectangles, else the box around them.
    static constexpr std::size_t kDamageRects = 4;
    std::vector<DeviceRect> damage_;
    std::unique_ptr<Instance> instance_;
    std::unique_ptr<Instance> retiring_; // on the screen until instance_ shows the picture
};

// What covers one output while the keyboard is the core's alone: a surface
// that shows nothing, takes the keyboard exclusively and the pointer
// wherever no button holds it elsewhere.
class InputCapture {
public:
    // nullptr when it cannot be made. `output` is a registry name (0: the
    // compositor's choice).
    static std::unique_ptr<InputCapture> create(Display& display, std::uint32_t output);
    ~InputCapture();
    InputCapture(const InputCapture&) = delete;
    InputCapture& operator=(const InputCapture&) = delete;

    bool holds(const wl_surface* s) const { return s && s == surface_.get(); }
    std::uint32_t outputName() const { return output_; }

    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);

private:
    explicit InputCapture(Display& display)
        : display_(display)
    {
    }
    Display& display_;
    std::uint32_t output_ = 0;
    Proxy<wl_surface> surface_;
    Proxy<zwlr_layer_surface_v1> layer_;
    Proxy<wp_viewport> viewport_;
    std::unique_ptr<ShmBuffer> buffer_;
    bool configured_ = false;
};

} // namespace pm::wayland
