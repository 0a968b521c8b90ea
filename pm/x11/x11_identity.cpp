/*
 * Builds what other programs are told about the process as a whole. SetProcessProperties writes
 * the class, pid and host name on a window; ClientLeader gives them to an unmapped window of its
 * own and adds that window's id and the command line. IconPixmaps turns the icon's ARGB pixels
 * into longs for a property, and into a colour pixmap with a one-bit mask. Nothing is sent on a
 * dead connection: the windows and pixmaps then stay empty, while the icon's longs are made all
 * the same.
 */
#include "x11_identity.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <array>
#include <bit>

#include "pm/identity.h"
#include "x11_keys.h"

namespace pm::x11 {
namespace {

// An XImage over memory of ours: XDestroyImage would free() it, so the data
// pointer goes before the image does.
class BorrowedImage {
public:
    // The image is created without data because Xlib works out bytes_per_line itself (the last
    // argument, 0, asks for that), and only then is the buffer's size known. image_->data points
    // into bits_, so bits_ must not be resized afterwards. If Xlib refuses the format, get()
    // returns null and the caller has to check.
    BorrowedImage(Display* d, Visual* visual, int depth, int width, int height)
        : image_(XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0))
    {
        if (image_) {
            bits_.resize(static_cast<std::size_t>(image_->bytes_per_line) * height);
            image_->data = bits_.data();
        }
    }
    ~BorrowedImage()
    {
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    BorrowedImage(const BorrowedImage&) = delete;
    BorrowedImage& operator=(const BorrowedImage&) = delete;
    XImage* get() const { return image_; }

private:
    XImage* image_;
    std::vector<char> bits_;
};

// One 8-bit channel in a TrueColor visual's mask.
unsigned long Channel(std::uint32_t value8, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // The mask's own width sets the scale, and adding 127 rounds to the nearest step. With mask
    // 0xF800 the shift is 11 and max is 31, so 128 becomes (3968 + 127) / 255 = 16, placed as
    // 0x8000.
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((value8 * max + 127) / 255) << shift & mask;
}

// Anything at least half opaque is drawn; the mask has no shades.
constexpr std::uint32_t kMaskThreshold = 0x80;

// Xlib's hook for bitmap cursors wakes for every one-bit pixmap it creates
// or fills, loads libXcursor and asks the server about RENDER, all before the
// window is even mapped and for a mask no cursor is ever made of. The same
// requests sent through XCB on the same connection pass the hook by. A server
// whose bitmaps do not read as a plain run of bytes gets Xlib's way.
Pixmap CreateMaskPixmap(Display* d, ::Window root, std::vector<char>& bits, unsigned width, unsigned height)
{
    xcb_connection_t* xcb = XGetXCBConnection(d);
    const xcb_setup_t* setup = xcb ? xcb_get_setup(xcb) : nullptr;
    // In units wider than 8 bits, a byte order that differs from the bit order would shuffle the
    // bytes within each unit; the loop below only handles bits within a byte and padding at the
    // end of a row.
    if (!setup || (setup->bitmap_format_scanline_unit != 8 && setup->image_byte_order != setup->bitmap_format_bit_order)
        || setup->bitmap_format_scanline_pad % 8 != 0 || setup->bitmap_format_scanline_pad == 0)
        return XCreateBitmapFromData(d, root, bits.data(), width, height);
    const std::size_t stride = (width + 7) / 8;
    const std::size_t padBytes = setup->bitmap_format_scanline_pad / 8;
    // Rows are rounded up to the server's padding. A width of 33 needs 5 bytes; with 32-bit
    // padding each row takes 8, and the extra 3 stay zero.
    const std::size_t padded = (stride + padBytes - 1) / padBytes * padBytes;
    const bool msbFirst = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::vector<std::uint8_t> wire(padded * height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < stride; ++x) {
            auto byte = static_cast<std::uint8_t>(bits[y * stride + x]);
            // The input has its leftmost pixel in the lowest bit, as XCreateBitmapFromData takes
            // it. A server that wants it in the highest needs each byte mirrored: 0x01 becomes
            // 0x80.
            if (msbFirst) {
                std::uint8_t reversed = 0;
                for (int k = 0; k < 8; ++k)
                    reversed = static_cast<std::uint8_t>(reversed | ((byte >> k & 1) << (7 - k)));
                byte = reversed;
            }
            wire[y * padded + x] = byte;
        }
    const xcb_pixmap_t mask = xcb_generate_id(xcb);
    xcb_create_pixmap(xcb, 1, mask, static_cast<xcb_drawable_t>(root), static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(xcb);
    xcb_create_gc(xcb, gc, mask, 0, nullptr);
    // XY_PIXMAP copies the bits as they are. XY_BITMAP would paint them with the GC's foreground
    // and background, 0 and 1 by default, and so invert the mask.
    xcb_put_image(xcb, XCB_IMAGE_FORMAT_XY_PIXMAP, mask, gc, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, 0, 0, 1, static_cast<std::uint32_t>(wire.size()), wire.data());
    xcb_free_gc(xcb, gc);
    return mask;
}

} // namespace

std::string HostName()
{
    std::array<char, 256> name {};
    // One byte is held back and the array starts zeroed, so even a name cut short ends in a NUL. A
    // failure gives an empty string.
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

void SetProcessProperties(const Connection& c, ::Window w)
{
    if (!c.alive())
        return;
    const ProgramIdentity& identity = CurrentIdentity();
    // Copies, because XClassHint takes pointers to writable characters.
    std::string name = identity.name;
    std::string wmClass = identity.className;
    XClassHint classHint { name.data(), wmClass.data() };
    XSetClassHint(c.display(), w, &classHint);
    const std::array<long, 1> pid { static_cast<long>(getpid()) };
    c.setProperty(w, c.atom(AtomId::NetWmPid), XA_CARDINAL, pid);
    c.setProperty(w, XA_WM_CLIENT_MACHINE, XA_STRING, Utf8ToLatin1(HostName()));
}

ClientLeader::ClientLeader(const Connection& c, std::span<const std::string> command)
{
    if (!c.alive())
        return;
    Display* d = c.display();
    // Never mapped: it only carries properties for the whole process.
    window_ = OwnedWindow(c, XCreateSimpleWindow(d, c.root(), -1, -1, 1, 1, 0, 0, 0));
    const ::Window w = window_.get();
    SetProcessProperties(c, w);
    // The leader names itself in WM_CLIENT_LEADER, so the property has the same meaning on it as
    // on the windows that point to it.
    const std::array<long, 1> self { static_cast<long>(w) };
    c.setProperty(w, c.atom(AtomId::WmClientLeader), XA_WINDOW, self);
    // WM_COMMAND is each argument with its terminating NUL, in the bytes the
    // shell passed.
    std::string argv;
    for (const auto& arg : command) {
        argv += arg;
        // The NUL is added by hand because appending a string leaves its terminator out: "pm" and
        // "-x" give 6 bytes. setProperty takes the length from the string, so the NULs inside
        // survive.
        argv += '\0';
    }
    if (!argv.empty())
        c.setProperty(w, XA_WM_COMMAND, XA_STRING, argv);
}

std::vector<long> NetWmIconData(const ProgramIconImages& images)
{
    std::vector<long> data;
    for (const auto& image : images) {
        // A picture whose pixel count does not match its size is left out. A reader finds the next
        // picture by multiplying width and height, so one wrong count would garble all that
        // follow. A good 2 by 1 picture adds four longs: 2, 1 and its two pixels.
        if (image.width <= 0 || image.height <= 0
            || image.argb.size() != static_cast<std::size_t>(image.width) * image.height)
            continue;
        data.push_back(image.width);
        data.push_back(image.height);
        for (std::uint32_t p : image.argb)
            data.push_back(static_cast<long>(p));
    }
    return data;
}

IconPixmaps::IconPixmaps(const Connection& c, std::shared_ptr<const ProgramIconImages> images)
    : images_(std::move(images))
{
    if (!images_ || images_->empty())
        return;
    // Done before the checks on connection and visual, so that the property's data exists even
    // when no pixmap can be made.
    netWmIcon_ = NetWmIconData(*images_);
    // Only the first picture becomes a pixmap, so the order of the list decides which one is
    // shown.
    const IconImage& icon = images_->front();
    if (!c.alive() || icon.width <= 0 || icon.height <= 0
        || icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height)
        return;
    Display* d = c.display();
    Visual* visual = DefaultVisual(d, c.screen());
    const int depth = DefaultDepth(d, c.screen());
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return;

    BorrowedImage colours(d, visual, depth, icon.width, icon.height);
    if (!colours.get())
        return;
    const std::size_t maskStride = (static_cast<std::size_t>(icon.width) + 7) / 8;
    std::vector<char> maskBits(maskStride * icon.height);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const std::uint32_t p = icon.argb[static_cast<std::size_t>(y) * icon.width + x];
            const unsigned long pixel = Channel(p >> 16 & 0xFF, visual->red_mask)
                | Channel(p >> 8 & 0xFF, visual->green_mask) | Channel(p & 0xFF, visual->blue_mask);
            XPutPixel(colours.get(), x, y, pixel);
            // Bits run from the lowest upwards, as CreateMaskPixmap expects: x = 10 sets bit 2 of
            // byte 1. The colour is written even where the mask hides it.
            if ((p >> 24) >= kMaskThreshold)
                maskBits[static_cast<std::size_t>(y) * maskStride + x / 8] |= static_cast<char>(1 << (x % 8));
        }
    const auto width = static_cast<unsigned>(icon.width);
    const auto height = static_cast<unsigned>(icon.height);
    // The pixmap has the depth the image was made with, and the GC is made for the pixmap itself;
    // XPutImage fails with BadMatch when these depths differ.
    pixmap_ = OwnedPixmap(c, XCreatePixmap(d, c.root(), width, height, static_cast<unsigned>(depth)));
    GC gc = XCreateGC(d, pixmap_.get(), 0, nullptr);
    XPutImage(d, pixmap_.get(), gc, colours.get(), 0, 0, 0, 0, width, height);
    XFreeGC(d, gc);
    mask_ = OwnedPixmap(c, CreateMaskPixmap(d, c.root(), maskBits, width, height));
}

} // namespace pm::x11
