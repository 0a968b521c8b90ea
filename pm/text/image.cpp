/*
 * Turns an OS/2 bitmap array resource into ARGB pixels, top row first, with each pixel either
 * opaque or fully transparent. DecodeImage wraps the bytes in a Reader, parses the first array
 * entry with ReadHeader and branches on the resource type. A bitmap needs one header, while a
 * pointer needs a mask header and the colour header after it. Index reads pixels without bounds
 * checks, so BitsPresent must have accepted the same header first.
 */
#include "image.h"

#include <cstring>

namespace pm {
namespace {

constexpr std::uint16_t kBitmapArray = 0x4142; // "BA"
constexpr std::uint16_t kBitmap = 0x4D42;      // "BM"
constexpr std::uint16_t kColorIcon = 0x4943;   // "CI"
constexpr std::uint16_t kColorPointer = 0x5043; // "CP"

// Little-endian access to the resource bytes. u16 and u32 give 0 past the end, so a short field
// fails a later check; b checks nothing and needs a prior has().
class Reader {
public:
    explicit Reader(std::span<const std::byte> data)
        : data_(data)
    {
    }
    // The offset is compared first, so the subtraction cannot wrap.
    bool has(std::size_t offset, std::size_t size) const { return offset <= data_.size() && size <= data_.size() - offset; }
    std::uint32_t u16(std::size_t at) const { return has(at, 2) ? b(at) | b(at + 1) << 8 : 0; }
    std::uint32_t u32(std::size_t at) const { return has(at, 4) ? u16(at) | u16(at + 2) << 16 : 0; }
    std::uint32_t b(std::size_t at) const { return std::to_integer<std::uint32_t>(data_[at]); }

private:
    std::span<const std::byte> data_;
};

// One BITMAPFILEHEADER2 with its BITMAPINFOHEADER2 and colour table.
struct Header {
    std::uint16_t type = 0;
    std::uint32_t bits = 0; // offset of the pixel bits
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::size_t end = 0;                // first byte after the colour table
};

// Parses the header at offset at; nullopt when a field is out of range or the colour table is cut
// short.
std::optional<Header> ReadHeader(const Reader& r, std::size_t at)
{
    Header h;
    h.type = static_cast<std::uint16_t>(r.u16(at));
    h.bits = r.u32(at + 10);
    const std::size_t info = at + 14;
    const std::uint32_t cbFix = r.u32(info);
    // 16 bytes reach just past the bit count, the last field that must exist.
    if (cbFix < 16 || !r.has(info, cbFix))
        return std::nullopt;
    h.width = static_cast<int>(r.u32(info + 4));
    h.height = static_cast<int>(r.u32(info + 8));
    h.bitCount = static_cast<int>(r.u16(info + 14));
    // A size above INT_MAX turns negative in the cast and is refused here too. The 1024 limit also
    // keeps the later size products small.
    if (h.width <= 0 || h.height <= 0 || h.width > 1024 || h.height > 1024
        || (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8))
        return std::nullopt;
    // The colour count occupies bytes 32 to 35, hence the 36. Zero or too large a count means a
    // full table, 16 colours for 4 bits.
    std::uint32_t colours = cbFix >= 36 ? r.u32(info + 32) : 0;
    if (colours == 0 || colours > (1u << h.bitCount))
        colours = 1u << h.bitCount;
    const std::size_t table = info + cbFix;
    if (!r.has(table, colours * 4))
        return std::nullopt;
    // Entries are stored blue, green, red and a fourth byte that is ignored.
    for (std::uint32_t i = 0; i < colours; ++i)
        h.palette.push_back(r.b(table + i * 4 + 2) << 16 | r.b(table + i * 4 + 1) << 8 | r.b(table + i * 4));
    h.end = table + colours * 4;
    return h;
}

// Rows are padded to 4 bytes: 33 pixels of 1 bit take 8 bytes.
std::size_t RowBytes(const Header& h) { return ((static_cast<std::size_t>(h.width) * h.bitCount + 31) / 32) * 4; }

// The palette index of pixel (x, y), y counted from the bottom row.
std::uint32_t Index(const Reader& r, const Header& h, int x, int y)
{
    // h.bits counts from the start of the resource, not from this header.
    const std::size_t row = h.bits + RowBytes(h) * static_cast<std::size_t>(y);
    const std::size_t bit = static_cast<std::size_t>(x) * h.bitCount;
    const std::uint32_t byte = r.b(row + bit / 8);
    // The leftmost pixel has the highest bits: at 4 bits, x = 3 gives bit 12, so byte 1 with shift
    // 0, its low half.
    const int shift = 8 - h.bitCount - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1u << h.bitCount) - 1);
}

bool BitsPresent(const Reader& r, const Header& h) { return r.has(h.bits, RowBytes(h) * h.height); }

} // namespace

std::optional<Image> DecodeImage(ULONG type, std::span<const std::byte> data)
{
    const Reader r(data);
    if (r.u16(0) != kBitmapArray)
        return std::nullopt;
    // The array's own header takes the first 14 bytes.
    auto first = ReadHeader(r, 14);
    if (!first || !BitsPresent(r, *first))
        return std::nullopt;
    Image image;
    if (type == RT_BITMAP && first->type == kBitmap) {
        image.width = first->width;
        image.height = first->height;
        image.argb.resize(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t i = Index(r, *first, x, y);
                // A table shorter than the bit depth allows can leave an index without a colour;
                // it becomes black.
                const std::uint32_t rgb = i < first->palette.size() ? first->palette[i] : 0;
                image.argb[static_cast<std::size_t>(image.height - 1 - y) * image.width + x] = 0xFF000000u | rgb;
            }
        return image;
    }
    if (type == RT_POINTER && (first->type == kColorIcon || first->type == kColorPointer) && first->bitCount == 1) {
        // The mask bitmap stacks two masks of the image's size: the AND mask
        // in the bottom half (first in the bits), the XOR mask in the top
        // half. The colour bitmap's header follows the mask's colour table.
        auto colour = ReadHeader(r, first->end);
        // A 32 by 32 pointer needs a 32 by 64 mask; this keeps both mask reads below within the
        // checked bits.
        if (!colour || !BitsPresent(r, *colour) || colour->width != first->width
            || colour->height * 2 != first->height)
            return std::nullopt;
        image.width = colour->width;
        image.height = colour->height;
        image.argb.resize(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const bool andBit = Index(r, *first, x, y) != 0;
                const bool xorBit = Index(r, *first, x, y + image.height) != 0;
                const std::uint32_t i = Index(r, *colour, x, y);
                std::uint32_t pixel = 0; // transparent
                if (!andBit)
                    pixel = 0xFF000000u | (i < colour->palette.size() ? colour->palette[i] : 0);
                else if (xorBit)
                    pixel = 0xFF000000u; // "inverted" screen: shown as black
                image.argb[static_cast<std::size_t>(image.height - 1 - y) * image.width + x] = pixel;
            }
        return image;
    }
    return std::nullopt;
}

} // namespace pm
