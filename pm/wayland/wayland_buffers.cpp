/*
 * Allocates memory shared with the compositor, wraps it as wl_buffers, and copies pixels into a
 * ring of them. A present gets a slot from open, has bringUpToDate or copyLatestInto supply what
 * that slot lacks, and ends with committed, which marks the buffer busy until the release event
 * clears the flag. A slot number indexes both buffers_ and damage_, so the two must grow and be
 * reset together.
 */
#include "wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace pm::wayland {
namespace {

// The compositor lets go of a buffer once a tick, in a wake-up of its own:
// a dispatcher takes the release without the call through libffi that a
// listener costs, whose pages that wake-up would touch for nothing else.
constexpr std::uint32_t kReleaseEvent = 0; // wl_buffer.release

[[gnu::hot]] int DispatchBufferEvent(const void* buffer, void*, std::uint32_t opcode, const wl_message*, wl_argument*)
{
    // `buffer` is the dispatcher data given in ShmBuffer::create, the ShmBuffer itself and not the
    // wl_buffer.
    if (opcode == kReleaseEvent)
        static_cast<ShmBuffer*>(const_cast<void*>(buffer))->released();
    return 0;
}

} // namespace

void* MapSharedMemory(const char* name, std::size_t size, int* fd)
{
    *fd = memfd_create(name, MFD_CLOEXEC);
    if (*fd < 0)
        return nullptr;
    // Starting as MAP_FAILED lets a failed ftruncate and a failed mmap share the clean-up below.
    void* data = MAP_FAILED;
    if (ftruncate(*fd, static_cast<off_t>(size)) == 0)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
    if (data == MAP_FAILED) {
        close(*fd);
        *fd = -1;
        return nullptr;
    }
    return data;
}

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, bool opaque)
{
    if (!shm || width <= 0 || height <= 0)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    // The protocol carries a pool's size as a signed 32-bit number. 30000 by 20000 pels would need
    // 2,400,000,000 bytes, past 2,147,483,647, and get nullptr.
    if (size > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    int fd = -1;
    void* data = MapSharedMemory("zorvik-buffer", size, &fd);
    if (!data)
        return nullptr;
    std::unique_ptr<ShmBuffer> b(new ShmBuffer());
    b->data_ = data;
    b->size_ = size;
    b->width_ = width;
    b->height_ = height;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    b->buffer_.reset(wl_shm_pool_create_buffer(
        pool, 0, width, height, width * 4, opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888));
    // The buffer keeps the pool's memory; the pool and the descriptor are no
    // longer needed.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The dispatcher keeps this raw pointer. It stays good when the ring's vector grows, because
    // the vector moves unique_ptrs and not the buffers.
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(b->buffer_.get()), DispatchBufferEvent, b.get(), b.get());
    return b;
}

ShmBuffer::~ShmBuffer()
{
    buffer_.reset();
    if (data_)
        munmap(data_, size_);
}

void CopyTile(const PixelView& tile, DevicePoint at, DeviceSize picture, std::uint32_t* to, int width, int height)
{
    // The target must hold the whole picture and a tile's stride at least its own row of pels;
    // otherwise nothing is written.
    if (!tile.data || tile.width <= 0 || tile.height <= 0 || tile.stride < tile.width * 4 || picture.width <= 0
        || picture.height <= 0 || width < picture.width || height < picture.height)
        return;
    const DeviceRect area
        = Intersection(DeviceRect { at.x, at.y, tile.width, tile.height }, DeviceRect { 0, 0, picture.width, picture.height });
    if (area.empty())
        return;
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    // What lies past the picture repeats its edge, and goes with a copy
    // that reaches the edge.
    const int padRight = right == picture.width ? width : right;
    // With a picture 101 by 51 in a buffer 102 by 52, a tile ending at column 101 and row 51 also
    // fills column 101 and row 51 of the buffer. A tile that ends earlier pads nothing.
    const int padBottom = bottom == picture.height ? height : bottom;
    for (int y = area.y; y < padBottom; ++y) {
        // Rows past the picture read the last row copied: for y = 51 and bottom = 51 the source is
        // picture row 50.
        const int from = std::min(y, bottom - 1) - at.y;
        const auto* src = reinterpret_cast<const std::uint32_t*>(tile.data + static_cast<std::size_t>(from) * tile.stride)
            + (area.x - at.x);
        std::uint32_t* dst = to + static_cast<std::size_t>(y) * width;
        std::memcpy(dst + area.x, src, static_cast<std::size_t>(area.width) * 4);
        std::fill(dst + right, dst + padRight, src[area.width - 1]);
    }
}

void CopyPixels(const PixelView& pixels, const DeviceRect& r, std::uint32_t* to, int width, int height)
{
    const DeviceRect area = Intersection(r, DeviceRect { 0, 0, pixels.width, pixels.height });
    if (!pixels.data || area.empty())
        return;
    // The view starts at the area's own corner, so its position in the picture is the area's, and
    // CopyTile does the padding.
    const PixelView part { pixels.data + static_cast<std::size_t>(area.y) * pixels.stride
            + static_cast<std::size_t>(area.x) * 4,
        area.width, area.height, pixels.stride };
    CopyTile(part, DevicePoint { area.x, area.y }, DeviceSize { pixels.width, pixels.height }, to, width, height);
}

void BufferRing::resize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    buffers_.clear();
    damage_.reset(0, width, height);
    latest_ = SIZE_MAX;
    open_ = SIZE_MAX;
}

bool BufferRing::pending(std::size_t* slot) const
{
    // SIZE_MAX stands for no open buffer and fails this bound too.
    if (open_ >= buffers_.size())
        return false;
    *slot = open_;
    return true;
}

ShmBuffer* BufferRing::open(std::size_t* slot, bool* fresh)
{
    *fresh = false;
    if (pending(slot))
        return buffers_[*slot].get();
    *fresh = true;
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        if (!buffers_[i]->busy()) {
            *slot = open_ = i;
            return buffers_[i].get();
        }
    // open_ is still unset on both nullptr returns, so a later call searches again. `*fresh` is
    // already true by then: test the pointer first.
    if (buffers_.size() >= kMaxBuffers)
        return nullptr;
    auto b = ShmBuffer::create(shm_, width_, height_, true);
    if (!b)
        return nullptr;
    buffers_.push_back(std::move(b));
    // Gives damage_ the slot that matches the buffer just pushed.
    damage_.add();
    *slot = open_ = buffers_.size() - 1;
    return buffers_.back().get();
}

void BufferRing::committed(std::size_t slot)
{
    buffers_[slot]->attached();
    latest_ = slot;
    open_ = SIZE_MAX;
}

bool BufferRing::bringUpToDate(std::size_t slot, const DeviceRect& covered)
{
    const DeviceRect lacks = damage_.stale(slot);
    // If `covered` encloses the stale part, their intersection equals it: a lack of 20 by 20 at
    // (10, 10) inside 50 by 50 at (0, 0) needs no copy. The slot is then recorded as filled before
    // the drawing happens, so the caller must really draw all of `covered`.
    if (lacks.empty() || Intersection(lacks, covered) == lacks) {
        damage_.filled(slot);
        return true;
    }
    const ShmBuffer* from = latest();
    if (!from || slot == latest_)
        return false;
    ShmBuffer& to = *buffers_[slot];
    for (int y = lacks.y; y < lacks.y + lacks.height; ++y)
        std::memcpy(to.row(y) + lacks.x, from->row(y) + lacks.x, static_cast<std::size_t>(lacks.width) * 4);
    damage_.filled(slot);
    return true;
}

void BufferRing::copyLatestInto(std::size_t slot)
{
    const ShmBuffer* from = latest();
    if (!from || slot == latest_)
        return;
    // One copy does for the whole picture because the ring's buffers share one size; resize drops
    // them when it changes.
    std::memcpy(buffers_[slot]->row(0), from->row(0), static_cast<std::size_t>(from->stride()) * from->height());
    damage_.filled(slot);
}

bool BufferRing::hasFree() const
{
    // An open buffer is not busy until committed, so it counts as free here.
    return buffers_.size() < kMaxBuffers
        || std::any_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->busy(); });
}

void BufferRing::forget()
{
    // The buffers and their busy flags stay; what goes is the record of their contents, so
    // bringUpToDate has no source until the next commit.
    damage_.reset(buffers_.size(), width_, height_);
    latest_ = SIZE_MAX;
    open_ = SIZE_MAX;
}

} // namespace pm::wayland
