/*
 * Brings the core's 32-bit pixels onto a drawable in one of three ways. PixelFormat::choose finds
 * out whether they can go out unchanged. If they can, Presenter sends large areas through a
 * SharedImage, and small ones, or those for which shared memory fails, with a plain XPutImage; if
 * not, it converts the damaged part pixel by pixel in a scratch buffer. The shared image is kept
 * from one present to the next, is remade when the size changes, and remembers whether the server
 * may still be reading it.
 */
#include "x11_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace pm::x11 {
namespace {

constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kGreen = 0x00FF00;
constexpr unsigned long kBlue = 0x0000FF;

int HostByteOrder() { return std::endian::native == std::endian::little ? LSBFirst : MSBFirst; }

struct PixmapLayout {
    // Stays 0 when the server does not list the depth, which SendsAsIs rejects and the conversion
    // replaces with 32.
    int bitsPerPixel = 0;
    int scanlinePad = 32;
};

PixmapLayout LayoutForDepth(Display* d, int depth)
{
    PixmapLayout layout;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            layout = { formats[i].bits_per_pixel, formats[i].scanline_pad };
    if (formats)
        XFree(formats);
    return layout;
}

bool SendsAsIs(int visualClass, int depth, unsigned long r, unsigned long g, unsigned long b, int bitsPerPixel)
{
    // True when a pixel of the core, read as a 32-bit number, is already the server's pixel value.
    // Byte order is not asked about: a plain put declares the host's order and Xlib swaps if the
    // server differs, while shared memory is only usable when the orders match.
    return visualClass == TrueColor && (depth == 24 || depth == 32) && r == kRed && g == kGreen && b == kBlue
        && bitsPerPixel == 32;
}

// An 8-bit component placed into a visual's mask.
unsigned long Scaled(unsigned value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // Rounds to the nearest step the mask can hold. For mask 0x07E0 the shift is 5 and top is 63,
    // so 128 becomes (8064 + 127) / 255 = 32, placed as 0x0400.
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

} // namespace

// The default visual wins if it takes the pixels unchanged; otherwise a 24-bit TrueColor one is
// tried. When neither fits, the default stays with direct false, and each present has to convert.
// The connection must be alive.
PixelFormat PixelFormat::choose(const Connection& c)
{
    Display* d = c.display();
    PixelFormat f;
    f.visual = DefaultVisual(d, c.screen());
    f.depth = DefaultDepth(d, c.screen());
    f.visualClass = f.visual->c_class;
    f.redMask = f.visual->red_mask;
    f.greenMask = f.visual->green_mask;
    f.blueMask = f.visual->blue_mask;
    const PixmapLayout layout = LayoutForDepth(d, f.depth);
    f.bitsPerPixel = layout.bitsPerPixel;
    f.scanlinePad = layout.scanlinePad;
    f.direct = SendsAsIs(f.visualClass, f.depth, f.redMask, f.greenMask, f.blueMask, f.bitsPerPixel);
    if (f.direct)
        return f;

    XVisualInfo info {};
    if (XMatchVisualInfo(d, c.screen(), 24, TrueColor, &info)) {
        const PixmapLayout l24 = LayoutForDepth(d, 24);
        if (SendsAsIs(TrueColor, 24, info.red_mask, info.green_mask, info.blue_mask, l24.bitsPerPixel)) {
            f.visual = info.visual;
            f.depth = 24;
            f.visualClass = TrueColor;
            f.redMask = info.red_mask;
            f.greenMask = info.green_mask;
            f.blueMask = info.blue_mask;
            f.bitsPerPixel = l24.bitsPerPixel;
            f.scanlinePad = l24.scanlinePad;
            // Kept for whoever makes the window: one whose visual differs from its parent's needs
            // a colormap of its own.
            f.isDefault = false;
            f.direct = true;
        }
    }
    return f;
}

// ---------------------------------------------------------------- SharedImage

std::unique_ptr<SharedImage> SharedImage::create(Connection& c, const PixelFormat& f, int width, int height)
{
    // Any failure returns null, and the destructor then releases whatever had been made by that
    // point.
    if (!c.shmUsable() || width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<SharedImage> s(new SharedImage(c));
    // Set before anything can fail, because the destructor reads these two values to tell what
    // there is to release.
    s->segment_.shmid = -1;
    s->segment_.shmaddr = nullptr;
    s->image_ = XShmCreateImage(c.display(), f.visual, static_cast<unsigned>(f.depth), ZPixmap, nullptr,
        &s->segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!s->image_)
        return nullptr;
    // Sized by the image's bytes_per_line, which Xlib has chosen, and not by width times 4.
    const std::size_t size = static_cast<std::size_t>(s->image_->bytes_per_line) * s->image_->height;
    s->segment_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (s->segment_.shmid < 0)
        return nullptr;
    void* address = shmat(s->segment_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
        return nullptr;
    s->segment_.shmaddr = static_cast<char*>(address);
    s->image_->data = s->segment_.shmaddr;
    s->segment_.readOnly = True;
    {
        // An error from XShmAttach arrives later, so only the trap's round trip shows whether it
        // worked. The same wait makes sure the server has attached before the segment is marked
        // for removal below.
        ErrorTrap trap(c);
        XShmAttach(c.display(), &s->segment_);
        if (trap.failed()) {
            // A server elsewhere cannot see our memory: plain images from now on.
            c.disableShm();
            return nullptr;
        }
    }
    s->attached_ = true;
    // Both sides hold it now; it goes away with the last of them.
    shmctl(s->segment_.shmid, IPC_RMID, nullptr);
    // Forgotten so that the destructor does not try to remove the segment a second time.
    s->segment_.shmid = -1;
    return s;
}

SharedImage::~SharedImage()
{
    // The detach queues behind any put already sent, since the server takes a connection's
    // requests in order. Unmapping the memory on our side does not touch the server's own mapping.
    if (attached_ && connection_.alive())
        XShmDetach(connection_.display(), &segment_);
    if (image_)
        XDestroyImage(image_); // the header only: the data is the segment
    if (segment_.shmaddr)
        shmdt(segment_.shmaddr);
    if (segment_.shmid >= 0)
        shmctl(segment_.shmid, IPC_RMID, nullptr);
}

void SharedImage::awaitIdle()
{
    // A round trip is enough: once the server has answered, it has finished the earlier put and no
    // longer reads the segment. With the connection gone there is nobody to wait for.
    if (busy_ && connection_.alive())
        XSync(connection_.display(), False);
    busy_ = false;
}

void SharedImage::copyFrom(const PixelView& pixels, const DeviceRect& r)
{
    // Four bytes a pixel holds because shared images are used for direct formats only. Both sides
    // use the same coordinates but may have different strides. The rectangle must already be
    // clipped, as nothing is checked here.
    const std::size_t bytes = static_cast<std::size_t>(r.width) * 4;
    for (int y = r.y; y < r.y + r.height; ++y)
        std::memcpy(image_->data + static_cast<std::size_t>(y) * image_->bytes_per_line + r.x * 4,
            pixels.data + static_cast<std::size_t>(y) * pixels.stride + r.x * 4, bytes);
}

void SharedImage::put(Drawable d, GC gc, const DeviceRect& r)
{
    // The completion event tells when the segment may be written again.
    XShmPutImage(connection_.display(), d, gc, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.width),
        static_cast<unsigned>(r.height), True);
    busy_ = true;
}

// ---------------------------------------------------------------- Presenter

DeviceRect ClipDamage(const PixelView& pixels, DeviceRect damage)
{
    // Damage may reach past the edges. With pixels of 100 by 50, damage at (-10, 40) sized 30 by
    // 20 becomes (0, 40) sized 20 by 10; with no overlap the result is empty.
    const int x0 = std::max(0, damage.x);
    const int y0 = std::max(0, damage.y);
    const int x1 = std::min(pixels.width, damage.x + damage.width);
    const int y1 = std::min(pixels.height, damage.y + damage.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::size_t Presenter::present(Drawable d, GC gc, const PixelView& pixels, DeviceRect damage)
{
    // A stride shorter than a row of pixels would make the copies read past the row, so such a
    // view is refused.
    if (!connection_.alive() || !pixels.data || pixels.stride < pixels.width * 4)
        return 0;
    const DeviceRect r = ClipDamage(pixels, damage);
    if (r.empty())
        return 0;
    const std::size_t area = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (!format_.direct) {
        presentConverted(d, gc, pixels, r, { r.x, r.y });
        // The result counts pixel bytes without row padding: 10 by 10 pixels at 16 bits give 200.
        return area * static_cast<std::size_t>(format_.bitsPerPixel > 0 ? format_.bitsPerPixel : 32) / 8;
    }
    // Shared memory saves the socket a copy of a large area, but its
    // completion event is a wake-up of its own: a tick's change is never
    // that large.
    constexpr std::size_t kSharedFrom = 64 * 1024;
    // The size is tested first, so small changes never create a segment. An area of 128 by 128 is
    // exactly 65536 bytes and already goes through shared memory.
    if (area * 4 < kSharedFrom || !presentShared(d, gc, pixels, r))
        presentPlain(d, gc, pixels, r, { r.x, r.y });
    return area * 4;
}

void Presenter::presentTile(Drawable d, GC gc, const PixelView& tile, DevicePoint at, DeviceSize size)
{
    if (!connection_.alive() || !tile.data || tile.stride < tile.width * 4)
        return;
    // The part of the tile inside the window.
    const int x0 = std::max(0, -at.x);
    const int y0 = std::max(0, -at.y);
    const int x1 = std::min(tile.width, size.width - at.x);
    const int y1 = std::min(tile.height, size.height - at.y);
    if (x1 <= x0 || y1 <= y0)
        return;
    const DeviceRect part { x0, y0, x1 - x0, y1 - y0 };
    const DevicePoint to { at.x + x0, at.y + y0 };
    // Tiles do not use shared memory: presentShared remakes its segment whenever the size differs,
    // so tiles and whole windows would keep replacing each other's.
    if (format_.direct)
        presentPlain(d, gc, tile, part, to);
    else
        presentConverted(d, gc, tile, part, to);
}

void Presenter::completed(ShmSeg segment)
{
    // A completion may still arrive for a segment that has since been replaced; it must not mark
    // the new one idle.
    if (shared_ && shared_->segment() == segment)
        shared_->markIdle();
}

bool Presenter::presentShared(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r)
{
    if (!connection_.shmUsable()) {
        shared_.reset();
        return false;
    }
    // The segment covers the whole view though only the damaged part is copied. What lies outside
    // that part may be out of date, but put sends the same rectangle that was copied. The old
    // segment goes first, so that two are not held at once.
    if (!shared_ || shared_->width() != pixels.width || shared_->height() != pixels.height) {
        shared_.reset();
        shared_ = SharedImage::create(connection_, format_, pixels.width, pixels.height);
        if (!shared_)
            return false;
    }
    // Must come before the copy, or the server could show pixels of this frame in the last one.
    shared_->awaitIdle();
    shared_->copyFrom(pixels, r);
    shared_->put(d, gc, r);
    return true;
}

void Presenter::presentPlain(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r, DevicePoint to)
{
    // An image header over the core's own pixels: nothing is copied here.
    XImage image {};
    image.width = pixels.width;
    image.height = pixels.height;
    image.format = ZPixmap;
    // XImage has no const data pointer, but XPutImage only reads through it. The header lives on
    // the stack and is never given to XDestroyImage, which would free the core's pixels.
    image.data = reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data));
    image.byte_order = HostByteOrder();
    image.bitmap_unit = 32;
    image.bitmap_bit_order = HostByteOrder();
    image.bitmap_pad = 32;
    image.depth = format_.depth;
    image.bytes_per_line = pixels.stride;
    image.bits_per_pixel = 32;
    image.red_mask = format_.redMask;
    image.green_mask = format_.greenMask;
    image.blue_mask = format_.blueMask;
    // Checks the fields and fills in the image's function pointers, which XPutImage relies on.
    if (!XInitImage(&image))
        return;
    XPutImage(connection_.display(), d, gc, &image, r.x, r.y, to.x, to.y, static_cast<unsigned>(r.width),
        static_cast<unsigned>(r.height));
}

void Presenter::presentConverted(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r, DevicePoint to)
{
    const int bpp = format_.bitsPerPixel > 0 ? format_.bitsPerPixel : 32;
    const int pad = format_.scanlinePad > 0 ? format_.scanlinePad : 32;
    // Rows are rounded up to whole pads: 5 pixels at 24 bits are 120 bits, which a pad of 32 makes
    // 4 units, or 16 bytes.
    const int bytesPerLine = (r.width * bpp + pad - 1) / pad * (pad / 8);
    converted_.assign(static_cast<std::size_t>(bytesPerLine) * r.height, 0);

    XImage image {};
    image.width = r.width;
    image.height = r.height;
    image.format = ZPixmap;
    image.data = converted_.data();
    image.byte_order = HostByteOrder();
    image.bitmap_unit = pad;
    image.bitmap_bit_order = HostByteOrder();
    image.bitmap_pad = pad;
    image.depth = format_.depth;
    image.bytes_per_line = bytesPerLine;
    image.bits_per_pixel = bpp;
    image.red_mask = format_.redMask;
    image.green_mask = format_.greenMask;
    image.blue_mask = format_.blueMask;
    if (!XInitImage(&image))
        return;

    Display* dpy = connection_.display();
    const int screen = connection_.screen();
    const bool trueColor = format_.visualClass == TrueColor || format_.visualClass == DirectColor;
    for (int y = 0; y < r.height; ++y) {
        const auto* row = pixels.data + static_cast<std::size_t>(r.y + y) * pixels.stride;
        for (int x = 0; x < r.width; ++x) {
            std::uint32_t argb = 0;
            // Read as one number in the host's order, so the shifts below find the same channels
            // on any machine; memcpy asks for no alignment. Alpha is dropped.
            std::memcpy(&argb, row + static_cast<std::size_t>(r.x + x) * 4, 4);
            const unsigned red = (argb >> 16) & 0xFF;
            const unsigned green = (argb >> 8) & 0xFF;
            const unsigned blue = argb & 0xFF;
            unsigned long pixel = 0;
            if (trueColor) {
                pixel
                    = Scaled(red, format_.redMask) | Scaled(green, format_.greenMask) | Scaled(blue, format_.blueMask);
            } else {
                // A colour-mapped screen: light or dark is the best we can say.
                const unsigned luma = (red * 299 + green * 587 + blue * 114) / 1000;
                // The weights favour green: pure green gives 149 and turns white, pure red gives
                // 76 and turns black.
                pixel = luma >= 128 ? WhitePixel(dpy, screen) : BlackPixel(dpy, screen);
            }
            XPutPixel(&image, x, y, pixel);
        }
    }
    // The source starts at 0, 0 because the buffer holds only the rectangle, not the whole view.
    XPutImage(dpy, d, gc, &image, 0, 0, to.x, to.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
}

} // namespace pm::x11
