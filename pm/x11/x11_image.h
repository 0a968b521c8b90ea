// Getting the core's pixels onto a window. The core draws 32-bit ARGB; on a
// 24- or 32-bit TrueColor visual with the usual masks that is already what
// the server wants and goes out untouched, through shared memory when the
// server is on this machine and the area is large. Any other visual gets a
// converted copy.
//
// The core hands over just the pels that changed (a clock's tick: the pels
// of a digit or two, a few hundred bytes, where the whole window would be
// twenty kilobytes), so what it hands over goes out as it is: no copy of
// what the server holds is kept to compare with.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pm/backend.h"
#include "x11_display.h"

namespace pm::x11 {

// The visual every surface is made with and how pixels reach it.
struct PixelFormat {
    Visual* visual = nullptr;
    int depth = 0;
    int visualClass = TrueColor;
    unsigned long redMask = 0;
    unsigned long greenMask = 0;
    unsigned long blueMask = 0;
    int bitsPerPixel = 0; // of the server's images at this depth
    int scanlinePad = 32;
    bool isDefault = true; // the screen's own visual (no colormap of ours needed)
    bool direct = false;   // the core's pixels can be sent as they are

    // The default visual when it will do, else a 24-bit TrueColor one, else
    // the default visual with conversion.
    static PixelFormat choose(const Connection& c);
};

// One shared memory segment that the server has attached, with the image
// that describes it.
class SharedImage {
public:
    // nullptr when the segment cannot be made or the server cannot attach it.
    static std::unique_ptr<SharedImage> create(Connection& c, const PixelFormat& f, int width, int height);
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    int width() const { return image_->width; }
    int height() const { return image_->height; }
    // Waits until the server has read the last picture put from it.
    void awaitIdle();
    // The server has said it is done with the segment.
    void markIdle() { busy_ = false; }
    ShmSeg segment() const { return segment_.shmseg; }
    void copyFrom(const PixelView& pixels, const DeviceRect& r);
    void put(Drawable d, GC gc, const DeviceRect& r);

private:
    explicit SharedImage(Connection& c)
        : connection_(c)
    {
    }
    Connection& connection_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_ {};
    bool attached_ = false;
    bool busy_ = false;
};

// Shows a surface's damage, through XPutImage straight from the core's
// pixels or from a converted copy; a large area goes through shared memory.
class Presenter {
public:
    Presenter(Connection& c, const PixelFormat& f)
        : connection_(c)
        , format_(f)
    {
    }

    // Returns the bytes of pixels sent.
    [[gnu::hot]] std::size_t present(Drawable d, GC gc, const PixelView& pixels, DeviceRect damage);
    // A tile of pixels with its top-left pel at `at` of a window of `size`.
    [[gnu::hot]] void presentTile(Drawable d, GC gc, const PixelView& tile, DevicePoint at, DeviceSize size);
    // A shared memory put has been done with.
    void completed(ShmSeg segment);

private:
    bool presentShared(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r);
    // The pels r of pixels, put at `to` of the window.
    [[gnu::hot]] void presentPlain(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r, DevicePoint to);
    void presentConverted(Drawable d, GC gc, const PixelView& pixels, const DeviceRect& r, DevicePoint to);

    Connection& connection_;
    const PixelFormat& format_;
    std::unique_ptr<SharedImage> shared_;
    std::vector<char> converted_;
};

// The damage inside both the pixels and the window; empty when nothing is.
[[gnu::hot]] DeviceRect ClipDamage(const PixelView& pixels, DeviceRect damage);

} // namespace pm::x11
