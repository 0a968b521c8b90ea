// Pixels in shared memory for the compositor. Each surface keeps a ring of
// buffers (two, while the compositor lets go of one before the next change;
// one more whenever it still holds them all) of one size. The first present
// after a commit opens a free buffer and fills it with what it lacks
// (BufferDamage); the presents that follow go into the same buffer, which is
// committed, with only their changes as damage, before the program sleeps:
// the glyphs of one tick are one commit, and the compositor lets go of one
// buffer a tick. The buffer last committed holds the whole picture, so a
// surface made anew (on another output, or restacked) starts from it, and a
// tile alone (pels the core has not put into its pixels) can go into a
// buffer that takes the rest from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "buffer_damage.h"
#include "pm/backend.h"
#include "wayland_proxy.h"

namespace pm::wayland {

class ShmBuffer {
public:
    // nullptr when the memory cannot be had. `opaque`: the compositor ignores
    // the alpha byte, as X does with a 24-bit visual.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, bool opaque);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* get() const { return buffer_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    std::uint32_t* row(int y) { return reinterpret_cast<std::uint32_t*>(data_) + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* row(int y) const
    {
        return reinterpret_cast<const std::uint32_t*>(data_) + static_cast<std::size_t>(y) * width_;
    }
    bool busy() const { return busy_; }
    void attached() { busy_ = true; }
    void released() { busy_ = false; }

private:
    ShmBuffer() = default;
    Proxy<wl_buffer> buffer_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool busy_ = false;
};

// `size` bytes of memory the compositor can map too, mapped here, and in
// `fd` the descriptor to hand it (the caller closes it); nullptr when none is
// to be had.
void* MapSharedMemory(const char* name, std::size_t size, int* fd);

// Copies the part `r` of the core's pixels into rows of `width` by `height`
// pels, at least the pixels' size. Columns and rows there beyond the pixels
// (a size made whole for the scale) repeat the pixels' last column and row.
[[gnu::hot]] void CopyPixels(const PixelView& pixels, const DeviceRect& r, std::uint32_t* to, int width, int height);
// The same for a tile whose top-left pel lies at `at` in a picture of
// `picture`'s size: its part inside the picture, and past the picture's
// edge where it reaches it.
[[gnu::hot]] void CopyTile(
    const PixelView& tile, DevicePoint at, DeviceSize picture, std::uint32_t* to, int width, int height);

class BufferRing {
public:
    // How many buffers a surface keeps at most; past that a present waits
    // for the compositor.
    static constexpr std::size_t kMaxBuffers = 4;

    explicit BufferRing(wl_shm* shm)
        : shm_(shm)
    {
    }
    // Buffers of this size (the old ones are dropped when it changes).
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // The buffer that the presents since the last commit went into, or a
    // buffer the compositor does not hold, made when none is (`*fresh`
    // says so); nullptr when all kMaxBuffers are held or memory ran out.
    // `slot` names it for take(). It stays open until committed.
    [[gnu::hot]] ShmBuffer* open(std::size_t* slot, bool* fresh);
    // The open buffer, if any.
    [[gnu::hot]] bool pending(std::size_t* slot) const;
    DeviceRect take(std::size_t slot, const DeviceRect& damage) { return damage_.take(slot, damage); }
    // The buffer with the whole picture: the last one committed, or nullptr.
    const ShmBuffer* latest() const { return latest_ < buffers_.size() ? buffers_[latest_].get() : nullptr; }
    wl_buffer* buffer(std::size_t slot) const { return buffers_[slot]->get(); }
    [[gnu::hot]] void committed(std::size_t slot);
    // Fills slot from the latest picture (a surface made anew).
    void copyLatestInto(std::size_t slot);
    // Copies into slot the part it lacks from the latest picture, unless
    // `covered` (what is about to be drawn into it anyway) holds it all: a
    // tick that changes the glyph the last one changed reads nothing from
    // the other buffer. False when no buffer holds that part (none was
    // committed since they were made or forgotten).
    [[gnu::hot]] bool bringUpToDate(std::size_t slot, const DeviceRect& covered);
    // Whether a present would find a buffer now.
    bool hasFree() const;
    // Every buffer lacks the picture again (a surface mapped anew shows what
    // the core presents next, whole).
    void forget();

private:
    wl_shm* shm_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    BufferDamage damage_;
    std::size_t latest_ = SIZE_MAX;
    std::size_t open_ = SIZE_MAX;
    int width_ = 0;
    int height_ = 0;
};

} // namespace pm::wayland
