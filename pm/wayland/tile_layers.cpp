/*
 * Shows tiles on sub-surfaces over one parent surface, all backed by one shared-memory atlas whose
 * tile index is also the index into layers_. show() asks nothing of the compositor: it finds or
 * stores the pels and notes the tile in shown_, the wanted order, and in raised_, the restacking
 * still to be asked for. send() turns raised_ into requests and must run before the parent's
 * commit. paint() follows the same order to lay the shown tiles into a buffer.
 */
#include "tile_layers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "wayland_buffers.h"

namespace pm::wayland {

TileLayers::TileLayers(const Globals& globals, wl_surface* parent, int scale, bool setScale)
    : globals_(globals)
    , parent_(parent)
    , scale_(std::max(1, scale))
    , setScale_(setScale)
{
}

std::unique_ptr<TileLayers> TileLayers::create(const Globals& globals, wl_surface* parent, int scale, bool setScale)
{
    if (!globals.subcompositor || !globals.shm || !globals.compositor || !parent)
        return nullptr;
    int fd = -1;
    void* memory = MapSharedMemory("zorvik-tiles", TileAtlas::kBytes, &fd);
    if (!memory)
        return nullptr;
    std::unique_ptr<TileLayers> t(new TileLayers(globals, parent, scale, setScale));
    t->memory_ = memory;
    t->atlas_ = TileAtlas({ static_cast<std::uint32_t*>(memory), TileAtlas::kPels });
    t->pool_.reset(wl_shm_create_pool(globals.shm.get(), fd, static_cast<std::int32_t>(TileAtlas::kBytes)));
    // libwayland duplicates the descriptor when it queues the request, and the mapping outlives it
    // too, so ours can go at once.
    close(fd);
    t->layers_.reserve(TileAtlas::kMaxTiles);
    t->shown_.reserve(TileAtlas::kMaxTiles);
    t->raised_.reserve(TileAtlas::kMaxTiles);
    return t;
}

TileLayers::~TileLayers()
{
    // The buffers go before their pool, and the memory is unmapped last, since atlas_ and the pool
    // both refer to it.
    layers_.clear();
    pool_.reset();
    if (memory_)
        munmap(memory_, TileAtlas::kBytes);
}

bool TileLayers::makeLayer(std::size_t index)
{
    const TileAtlas::Tile& t = atlas_.tile(index);
    const DeviceRect& r = t.key.rect;
    Layer& layer = layers_[index];
    // The atlas counts its offsets in pels and the protocol in bytes, hence the factor of 4; rows
    // are packed without padding, so the stride is just the width in bytes.
    layer.buffer.reset(wl_shm_pool_create_buffer(pool_.get(), static_cast<std::int32_t>(t.offset * 4), r.width,
        r.height, r.width * 4, WL_SHM_FORMAT_XRGB8888));
    layer.surface.reset(wl_compositor_create_surface(globals_.compositor.get()));
    if (!layer.buffer || !layer.surface)
        return false;
    // Clicks and the pointer's motion go to the surface beneath, as before.
    wl_region* none = wl_compositor_create_region(globals_.compositor.get());
    wl_surface_set_input_region(layer.surface.get(), none);
    wl_region_destroy(none);
    if (setScale_)
        wl_surface_set_buffer_scale(layer.surface.get(), scale_);
    // A new sub-surface stands above its siblings, which is where a tile
    // shown goes; its place, like the order, waits for the surface's commit.
    layer.subsurface.reset(
        wl_subcompositor_get_subsurface(globals_.subcompositor.get(), layer.surface.get(), parent_));
    if (!layer.subsurface)
        return false;
    wl_subsurface_set_position(layer.subsurface.get(), r.x / scale_, r.y / scale_);
    wl_surface_attach(layer.surface.get(), layer.buffer.get(), 0, 0);
    wl_surface_damage(layer.surface.get(), 0, 0, r.width / scale_, r.height / scale_);
    // A sub-surface starts out synchronized, so this commit is held back until the parent's and
    // the tile appears together with its place.
    wl_surface_commit(layer.surface.get());
    return true;
}

bool TileLayers::show(const PixelView& tile, DevicePoint at)
{
    // Positions and sizes go to the compositor in surface units: at scale 2 a tile at x = 20
    // stands at 10, while x = 21 has no whole unit and is refused.
    if (at.x % scale_ || at.y % scale_ || tile.width % scale_ || tile.height % scale_)
        return false;
    const TileKey key = KeyOf(tile, at);
    std::optional<std::size_t> index = atlas_.find(key, tile);
    if (!index) {
        index = atlas_.add(key, tile);
        if (!index)
            return false;
        layers_.resize(atlas_.size());
    }
    if (!shown_.empty() && shown_.back() == *index)
        return true; // on top already
    shown_.erase(std::remove(shown_.begin(), shown_.end(), *index), shown_.end());
    shown_.push_back(*index);
    raised_.push_back(*index);
    return true;
}

void TileLayers::send()
{
    // An index may come twice: showing A, B, A raises A, then B, then A above B, which matches
    // shown_ with B below A.
    for (std::size_t index : raised_) {
        Layer& layer = layers_[index];
        if (!layer.subsurface) {
            if (!makeLayer(index))
                continue;
        } else if (layer.surface.get() != top_) {
            wl_subsurface_place_above(layer.subsurface.get(), top_ ? top_ : parent_);
        }
        // Kept in step with the requests, so that the next tile is placed above this one and a
        // tile already highest costs no request.
        top_ = layer.surface.get(); // a new sub-surface stands above its siblings too
    }
    raised_.clear();
}

DeviceRect TileLayers::shownBounds() const
{
    DeviceRect box;
    for (std::size_t index : shown_)
        box = Union(box, atlas_.tile(index).key.rect);
    return box;
}

void TileLayers::paint(const DeviceRect& area, std::uint32_t* to, int stride, DevicePoint origin) const
{
    for (std::size_t index : shown_) {
        const DeviceRect& r = atlas_.tile(index).key.rect;
        const DeviceRect part = Intersection(r, area);
        if (part.empty())
            continue;
        const std::uint32_t* pels = atlas_.pels(index);
        // Rows are found from two origins: with the tile at x = 20, the part at 24 and the origin
        // at 10, pel 4 of the tile's row goes to pel 14 of the target's.
        for (int y = part.y; y < part.y + part.height; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y - origin.y) * stride + (part.x - origin.x),
                pels + static_cast<std::ptrdiff_t>(y - r.y) * r.width + (part.x - r.x),
                static_cast<std::size_t>(part.width) * 4);
    }
}

void TileLayers::hideAll()
{
    // Pending raises go out first; left in raised_, they would lift hidden tiles above the parent
    // at a later send.
    send();
    for (std::size_t index : shown_)
        if (layers_[index].subsurface)
            wl_subsurface_place_below(layers_[index].subsurface.get(), parent_);
    shown_.clear();
    // Nothing stands above the parent now, so the next raise is placed relative to the parent
    // itself.
    top_ = nullptr;
}

} // namespace pm::wayland
