#include "wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace pm::wayland {
namespace {

void OnRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->released(); }

const wl_buffer_listener bufferListener { OnRelease };

} // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, bool opaque)
{
    if (!shm || width <= 0 || height <= 0)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (size > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    const int fd = memfd_create("zorvik-buffer", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<ShmBuffer> b(new ShmBuffer());
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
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
    wl_buffer_add_listener(b->buffer_.get(), &bufferListener, b.get());
    return b;
}

ShmBuffer::~ShmBuffer()
{
    buffer_.reset();
    if (data_)
        munmap(data_, size_);
}

void CopyPixels(const PixelView& pixels, const DeviceRect& r, std::uint32_t* to, int width, int height)
{
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0 || width < pixels.width || height < pixels.height)
        return;
    const DeviceRect area = Intersection(r, DeviceRect { 0, 0, pixels.width, pixels.height });
    if (area.empty())
        return;
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    // What lies past the pixels repeats their edge, and goes with a copy
    // that reaches the edge.
    const int padRight = right == pixels.width ? width : right;
    const int padBottom = bottom == pixels.height ? height : bottom;
    for (int y = area.y; y < padBottom; ++y) {
        const int from = std::min(y, pixels.height - 1);
        const auto* src
            = reinterpret_cast<const std::uint32_t*>(pixels.data + static_cast<std::size_t>(from) * pixels.stride);
        std::uint32_t* dst = to + static_cast<std::size_t>(y) * width;
        std::memcpy(dst + area.x, src + area.x, static_cast<std::size_t>(area.width) * 4);
        std::fill(dst + right, dst + padRight, src[pixels.width - 1]);
    }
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
}

ShmBuffer* BufferRing::acquire(std::size_t* slot)
{
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        if (!buffers_[i]->busy()) {
            *slot = i;
            return buffers_[i].get();
        }
    if (buffers_.size() >= kMaxBuffers)
        return nullptr;
    auto b = ShmBuffer::create(shm_, width_, height_, true);
    if (!b)
        return nullptr;
    buffers_.push_back(std::move(b));
    damage_.add();
    *slot = buffers_.size() - 1;
    return buffers_.back().get();
}

void BufferRing::committed(std::size_t slot)
{
    buffers_[slot]->attached();
    latest_ = slot;
}

void BufferRing::copyLatestInto(std::size_t slot)
{
    const ShmBuffer* from = latest();
    if (!from || slot == latest_)
        return;
    std::memcpy(buffers_[slot]->row(0), from->row(0), static_cast<std::size_t>(from->stride()) * from->height());
    damage_.filled(slot);
}

bool BufferRing::hasFree() const
{
    return buffers_.size() < kMaxBuffers
        || std::any_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->busy(); });
}

void BufferRing::forget()
{
    damage_.reset(buffers_.size(), width_, height_);
    latest_ = SIZE_MAX;
}

} // namespace pm::wayland
