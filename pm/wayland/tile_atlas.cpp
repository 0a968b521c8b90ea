/*
 * Packs tiles one after another into a block of pels that the caller owns, and finds them again by
 * key. A caller makes the key with KeyOf, tries find, and calls add only when that fails, since
 * add does not look for duplicates. An index stays valid for the atlas's life, as no tile is
 * removed.
 */
#include "tile_atlas.h"

#include <algorithm>
#include <cstring>

namespace pm::wayland {

namespace {

[[gnu::hot]] const std::uint32_t* Row(const PixelView& tile, int y)
{
    // The stride counts bytes, so the offset is added before the cast to pels.
    return reinterpret_cast<const std::uint32_t*>(tile.data + static_cast<std::size_t>(y) * tile.stride);
}

bool Usable(const PixelView& tile, const TileKey& key)
{
    // The key's size must match the tile's, because holds() steps through the kept pels by the
    // tile's width.
    return tile.data && tile.width > 0 && tile.height > 0 && tile.stride >= tile.width * 4
        && key.rect.width == tile.width && key.rect.height == tile.height;
}

} // namespace

TileKey KeyOf(const PixelView& tile, DevicePoint at)
{
    // FNV-1a over the pels: a tick's tile is a few hundred of them.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int y = 0; y < tile.height; ++y) {
        const std::uint32_t* row = Row(tile, y);
        for (int x = 0; x < tile.width; ++x)
            h = (h ^ row[x]) * 0x100000001b3ull;
    }
    return TileKey { DeviceRect { at.x, at.y, tile.width, tile.height }, h };
}

TileAtlas::TileAtlas(std::span<std::uint32_t> pels)
    : pels_(pels.first(std::min(pels.size(), kPels)))
{
    tiles_.reserve(kMaxTiles);
}

bool TileAtlas::holds(const Tile& t, const PixelView& tile) const
{
    const std::uint32_t* kept = pels_.data() + t.offset;
    const auto w = static_cast<std::size_t>(tile.width);
    for (int y = 0; y < tile.height; ++y, kept += w)
        if (std::memcmp(kept, Row(tile, y), w * 4) != 0)
            return false;
    return true;
}

std::optional<std::size_t> TileAtlas::find(const TileKey& key, const PixelView& tile) const
{
    if (!Usable(tile, key))
        return std::nullopt;
    // The key's hash can collide, so the pels decide.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i].key == key && holds(tiles_[i], tile))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> TileAtlas::add(const TileKey& key, const PixelView& tile)
{
    if (!Usable(tile, key) || tiles_.size() >= kMaxTiles)
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(tile.width) * tile.height;
    // used_ never exceeds the block's size, so this subtraction cannot wrap.
    if (count > pels_.size() - used_)
        return std::nullopt;
    std::uint32_t* to = pels_.data() + used_;
    for (int y = 0; y < tile.height; ++y, to += tile.width)
        std::memcpy(to, Row(tile, y), static_cast<std::size_t>(tile.width) * 4);
    tiles_.push_back(Tile { key, used_ });
    used_ += count;
    return tiles_.size() - 1;
}

} // namespace pm::wayland
