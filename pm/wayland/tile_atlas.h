// The pels of the tiles a surface has shown, each kept once in one block of
// memory (the atlas) so that a tile shown again is found rather than copied:
// a clock's tick shows the same few glyphs at the same few places over and
// over. A tile is known by where it stands and what it holds; the atlas only
// grows (a pel the compositor may be reading is never written again) until
// its room or its count of tiles runs out, and is then dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pm/backend.h"

namespace pm::wayland {

// Where a tile stands and a hash of its pels: tiles with unequal keys differ;
// tiles with equal keys are compared pel for pel.
struct TileKey {
    DeviceRect rect;
    std::uint64_t hash = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

[[gnu::hot]] TileKey KeyOf(const PixelView& tile, DevicePoint at);

class TileAtlas {
public:
    // The room the atlas takes: what a surface's tiles may keep at most
    // (some eighty digits of a 10 by 20 pel font; a quarter at scale 2).
    static constexpr std::size_t kBytes = 64 * 1024;
    static constexpr std::size_t kPels = kBytes / 4;
    // Tiles at most, each of which the compositor knows as a surface.
    static constexpr std::size_t kMaxTiles = 64;

    struct Tile {
        TileKey key;
        std::size_t offset; // in pels, its rows one after the other
    };

    // Packs into `pels` (at most kPels of it).
    explicit TileAtlas(std::span<std::uint32_t> pels);

    // The tile's index, when the atlas holds these pels at that place.
    [[gnu::hot]] std::optional<std::size_t> find(const TileKey& key, const PixelView& tile) const;
    // Keeps a copy of the tile; nothing when there is no room or the count
    // is reached.
    std::optional<std::size_t> add(const TileKey& key, const PixelView& tile);

    const Tile& tile(std::size_t index) const { return tiles_[index]; }
    const std::uint32_t* pels(std::size_t index) const { return pels_.data() + tiles_[index].offset; }
    std::size_t size() const { return tiles_.size(); }
    std::size_t usedPels() const { return used_; }

private:
    [[gnu::hot]] bool holds(const Tile& t, const PixelView& tile) const;

    std::span<std::uint32_t> pels_;
    std::size_t used_ = 0;
    std::vector<Tile> tiles_;
};

} // namespace pm::wayland
