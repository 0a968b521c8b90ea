// Tiles shown on sub-surfaces of a surface, so that a tick attaches no
// buffer: a buffer attached is let go of by the compositor at the next
// attach, in a wake-up of its own, while a sub-surface that keeps its buffer
// costs nothing more to show again. Each tile of the atlas (tile_atlas.h) has
// a sub-surface of its own over the tile's place, with a buffer made once
// from the atlas's memory and never written again. A tile shown stands above
// the others shown since the surface last took a picture, so the screen
// shows the picture with the tiles over it in the order they came; the
// others lie below the surface, whose opaque pels hide them. Stacking takes
// effect at the surface's commit, so a tick is a restack and one commit of
// the surface, and the picture that hides every tile again goes out in the
// same commit as the hiding. What a tick asks of the compositor is asked
// right before the commit (send), so that it goes out in one write with it.
// The sub-surfaces take no input.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pm/backend.h"
#include "tile_atlas.h"
#include "wayland_display.h"

namespace pm::wayland {

class TileLayers {
public:
    // nullptr when the compositor offers no sub-surfaces or no memory is to
    // be had. `scale`: the surface's buffer scale (set on each sub-surface
    // when `setScale`).
    static std::unique_ptr<TileLayers> create(const Globals& globals, wl_surface* parent, int scale, bool setScale);
    ~TileLayers();
    TileLayers(const TileLayers&) = delete;
    TileLayers& operator=(const TileLayers&) = delete;

    // Puts the tile, its top-left pel at `at`, above every tile shown, at
    // the surface's next commit (once sent). False when its place is not in
    // whole units of the scale or the atlas has no room for it.
    [[gnu::hot]] bool show(const PixelView& tile, DevicePoint at);
    // Asks the compositor for what show() changed: before the surface's
    // commit.
    [[gnu::hot]] void send();
    bool showing() const { return !shown_.empty(); }
    // The box around the tiles shown.
    DeviceRect shownBounds() const;
    // The shown tiles' pels inside `area`, the lowest first, into rows of
    // `stride` pels whose first pel is the surface's pel `origin`.
    [[gnu::hot]] void paint(const DeviceRect& area, std::uint32_t* to, int stride, DevicePoint origin) const;
    // Every tile below the surface again, at its next commit.
    void hideAll();

private:
    struct Layer {
        Proxy<wl_buffer> buffer;
        Proxy<wl_surface> surface;
        Proxy<wl_subsurface> subsurface;
    };

    TileLayers(const Globals& globals, wl_surface* parent, int scale, bool setScale);
    bool makeLayer(std::size_t index);

    const Globals& globals_;
    wl_surface* parent_;
    int scale_;
    bool setScale_;
    void* memory_ = nullptr;
    Proxy<wl_shm_pool> pool_;
    TileAtlas atlas_ { {} };
    std::vector<Layer> layers_;      // one a tile of the atlas, made when first sent
    std::vector<std::size_t> shown_; // above the surface, the lowest first
    std::vector<std::size_t> raised_; // shown since the last send, in turn
    wl_surface* top_ = nullptr;      // the highest above the surface as the compositor has it; nullptr: none
};

} // namespace pm::wayland
