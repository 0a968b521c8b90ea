// genres: turns the program's artwork (resources/art/*.txt) into the two binary
// resources, BMP_MENU and PTR_APP, written as a C++ source of byte arrays.
//
//   genres <menu.txt> <pointer.txt> <output.cpp>
//
// Both resources are OS/2 2.x bitmap arrays with one device-independent entry,
// little-endian throughout. Pixel rows are stored bottom-up, each padded to a
// multiple of 4 bytes; 4-bit pixels hold the left pixel in the high nibble,
// 1-bit pixels the left pixel in the top bit.
//
// The pointer is a colour icon: a 1-bit mask bitmap of 32 x 64 followed by the
// 32 x 32 colour bitmap. The mask's bits stack the two 32 x 32 masks: first (the
// bottom half of the bits) the AND mask, then (the top half) the XOR mask. A
// pixel is opaque with AND 0 / XOR 0 and shows the colour bitmap; it is
// transparent with AND 1 / XOR 0, and its colour pixel is then 0.
//
// On a bad art file it prints what and where on stderr and exits with 1.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// File header types: 'BA', 'BM', 'CI' as little-endian words.
constexpr std::uint16_t BFT_BITMAPARRAY = 0x4142;
constexpr std::uint16_t BFT_BMAP = 0x4D42;
constexpr std::uint16_t BFT_COLORICON = 0x4943;

constexpr std::uint32_t ARRAY_HEADER_SIZE = 14; // BITMAPARRAYFILEHEADER2 up to its BITMAPFILEHEADER2
constexpr std::uint32_t FILE_HEADER_SIZE = 14;  // BITMAPFILEHEADER2 up to its BITMAPINFOHEADER2
constexpr std::uint32_t INFO_HEADER_SIZE = 64;  // BITMAPINFOHEADER2
constexpr std::uint32_t RGB2_SIZE = 4;

constexpr int NO_PIXEL = -1; // the transparent character

struct Art {
    std::string path;
    std::array<std::uint32_t, 16> palette {}; // 0xRRGGBB
    int width = 0;
    int height = 0;
    std::vector<int> pixels; // colour index or NO_PIXEL, top row first
    bool hasTransparent = false;

    int At(int x, int yFromTop) const { return pixels[static_cast<std::size_t>(yFromTop * width + x)]; }
};

[[noreturn]] void Fail(const std::string& path, int line, const std::string& what)
{
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

Art ReadArt(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(path + ": cannot open");

    Art art;
    art.path = path;
    std::array<int, 256> legend;
    legend.fill(-2); // -2: not a picture character
    std::array<bool, 16> defined {};
    std::string text;
    int line = 0;
    int row = -1; // -1: still in the header

    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (row >= 0) {
            if (row == art.height) {
                if (!text.empty())
                    Fail(path, line, "more than " + std::to_string(art.height) + " picture rows");
                continue;
            }
            if (static_cast<int>(text.size()) != art.width)
                Fail(path, line, "picture row of " + std::to_string(text.size()) + " characters, expected "
                        + std::to_string(art.width));
            for (unsigned char c : text) {
                if (legend[c] == -2)
                    Fail(path, line, std::string("character '") + static_cast<char>(c) + "' has no colour");
                art.pixels.push_back(legend[c]);
            }
            ++row;
            continue;
        }
        if (text.empty() || text[0] == '#')
            continue;

        std::istringstream words(text);
        std::string keyword;
        words >> keyword;
        if (keyword == "colour") {
            std::string ch, rgb;
            int index = -1;
            if (!(words >> ch >> index >> rgb) || ch.size() != 1 || index < 0 || index > 15 || rgb.size() != 6
                || rgb.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                Fail(path, line, "expected: colour <char> <index 0-15> <RRGGBB> <name>");
            unsigned char c = static_cast<unsigned char>(ch[0]);
            if (legend[c] != -2)
                Fail(path, line, "character '" + ch + "' given twice");
            if (defined[static_cast<std::size_t>(index)])
                Fail(path, line, "colour index " + std::to_string(index) + " given twice");
            legend[c] = index;
            defined[static_cast<std::size_t>(index)] = true;
            art.palette[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16));
        } else if (keyword == "transparent") {
            std::string ch;
            if (!(words >> ch) || ch.size() != 1)
                Fail(path, line, "expected: transparent <char>");
            unsigned char c = static_cast<unsigned char>(ch[0]);
            if (legend[c] != -2)
                Fail(path, line, "character '" + ch + "' given twice");
            legend[c] = NO_PIXEL;
            art.hasTransparent = true;
        } else if (keyword == "pixels") {
            if (!(words >> art.width >> art.height) || art.width <= 0 || art.height <= 0)
                Fail(path, line, "expected: pixels <width> <height>");
            for (int i = 0; i < 16; ++i)
                if (!defined[static_cast<std::size_t>(i)])
                    Fail(path, line, "colour index " + std::to_string(i) + " not given before the picture");
            row = 0;
        } else {
            Fail(path, line, "unknown line '" + text + "'");
        }
    }
    if (row < 0)
        Fail(path, line, "no \"pixels\" line");
    if (row < art.height)
        Fail(path, line, "picture has " + std::to_string(row) + " rows, expected " + std::to_string(art.height));
    return art;
}

void Expect(const Art& art, int width, int height, bool transparent)
{
    if (art.width != width || art.height != height)
        throw std::runtime_error(art.path + ": picture must be " + std::to_string(width) + " x "
            + std::to_string(height));
    if (art.hasTransparent != transparent)
        throw std::runtime_error(art.path + (transparent ? ": needs a \"transparent\" character"
                                                         : ": a bitmap has no transparent pixels"));
}

class Writer {
public:
    void U16(std::uint32_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Byte(std::uint8_t v) { bytes.push_back(v); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
};

std::uint32_t RowBytes(int width, int bitCount) { return (static_cast<std::uint32_t>(width * bitCount) + 31) / 32 * 4; }

// BITMAPARRAYFILEHEADER2 without its BITMAPFILEHEADER2: usType, cbSize, offNext,
// cxDisplay, cyDisplay (0 x 0: device-independent).
void ArrayHeader(Writer& w)
{
    w.U16(BFT_BITMAPARRAY);
    w.U32(ARRAY_HEADER_SIZE + FILE_HEADER_SIZE + INFO_HEADER_SIZE);
    w.U32(0); // the only entry
    w.U16(0);
    w.U16(0);
}

// BITMAPFILEHEADER2 without its BITMAPINFOHEADER2: usType, cbSize, xHotspot,
// yHotspot, offBits.
void FileHeader(Writer& w, std::uint16_t type, int xHotspot, int yHotspot, std::uint32_t offBits)
{
    w.U16(type);
    w.U32(FILE_HEADER_SIZE + INFO_HEADER_SIZE);
    w.U16(static_cast<std::uint16_t>(xHotspot));
    w.U16(static_cast<std::uint16_t>(yHotspot));
    w.U32(offBits);
}

// BITMAPINFOHEADER2, 64 bytes; no compression, no resolution, no extras.
void InfoHeader(Writer& w, int cx, int cy, int bitCount, std::uint32_t colorsImportant)
{
    w.U32(INFO_HEADER_SIZE);                             // cbFix
    w.U32(static_cast<std::uint32_t>(cx));              // cx
    w.U32(static_cast<std::uint32_t>(cy));              // cy
    w.U16(1);                                           // cPlanes
    w.U16(static_cast<std::uint32_t>(bitCount));        // cBitCount
    w.U32(0);                                           // ulCompression
    w.U32(RowBytes(cx, bitCount) * static_cast<std::uint32_t>(cy)); // cbImage
    w.U32(0);                                           // cxResolution
    w.U32(0);                                           // cyResolution
    w.U32(1u << bitCount);                              // cclrUsed
    w.U32(colorsImportant);                             // cclrImportant
    w.U16(0);                                           // usUnits
    w.U16(0);                                           // usReserved
    w.U16(0);                                           // usRecording
    w.U16(0);                                           // usRendering
    w.U32(0);                                           // cSize1
    w.U32(0);                                           // cSize2
    w.U32(0);                                           // ulColorEncoding
    w.U32(0);                                           // ulIdentifier
}

// RGB2 entries: blue, green, red, reserved.
void ColourTable(Writer& w, const std::uint32_t* rgb, int count)
{
    for (int i = 0; i < count; ++i) {
        w.Byte(static_cast<std::uint8_t>(rgb[i]));
        w.Byte(static_cast<std::uint8_t>(rgb[i] >> 8));
        w.Byte(static_cast<std::uint8_t>(rgb[i] >> 16));
        w.Byte(0);
    }
}

void ColourBits(Writer& w, const Art& art)
{
    std::uint32_t padding = RowBytes(art.width, 4) - static_cast<std::uint32_t>(art.width + 1) / 2;
    for (int y = art.height - 1; y >= 0; --y) {
        for (int x = 0; x < art.width; x += 2) {
            auto index = [&](int px) { return px < art.width && art.At(px, y) != NO_PIXEL ? art.At(px, y) : 0; };
            w.Byte(static_cast<std::uint8_t>(index(x) << 4 | index(x + 1)));
        }
        for (std::uint32_t i = 0; i < padding; ++i)
            w.Byte(0);
    }
}

void MaskBits(Writer& w, const Art& art)
{
    auto plane = [&](bool andMask) {
        for (int y = art.height - 1; y >= 0; --y) {
            for (std::uint32_t byte = 0; byte < RowBytes(art.width, 1); ++byte) {
                std::uint8_t bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = static_cast<int>(byte) * 8 + bit;
                    if (andMask && x < art.width && art.At(x, y) == NO_PIXEL)
                        bits |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                w.Byte(bits);
            }
        }
    };
    plane(true);  // AND mask
    plane(false); // XOR mask
}

void Check(const Writer& w, std::uint32_t expected, const char* what)
{
    if (w.Size() != expected)
        throw std::logic_error(std::string("layout error at ") + what + ": offset " + std::to_string(w.Size())
            + ", expected " + std::to_string(expected));
}

// BMP_MENU: one bitmap entry.
std::vector<std::uint8_t> MenuBitmap(const Art& art)
{
    Writer w;
    std::uint32_t offBits = ARRAY_HEADER_SIZE + FILE_HEADER_SIZE + INFO_HEADER_SIZE + 16 * RGB2_SIZE;
    ArrayHeader(w);
    FileHeader(w, BFT_BMAP, art.width / 2, art.height / 2, offBits);
    InfoHeader(w, art.width, art.height, 4, 0);
    ColourTable(w, art.palette.data(), 16);
    Check(w, offBits, "bitmap bits");
    ColourBits(w, art);
    return w.Bytes();
}

// PTR_APP: one colour icon entry, mask bitmap then colour bitmap.
std::vector<std::uint8_t> Pointer(const Art& art)
{
    constexpr std::uint32_t blackWhite[] = { 0x000000, 0xFFFFFF };
    std::uint32_t maskHeaderEnd = ARRAY_HEADER_SIZE + FILE_HEADER_SIZE + INFO_HEADER_SIZE + 2 * RGB2_SIZE;
    std::uint32_t colourHeaderEnd = maskHeaderEnd + FILE_HEADER_SIZE + INFO_HEADER_SIZE + 16 * RGB2_SIZE;
    std::uint32_t maskBits = colourHeaderEnd;
    std::uint32_t colourBits = maskBits + RowBytes(art.width, 1) * static_cast<std::uint32_t>(2 * art.height);
    int xHotspot = art.width / 2;
    int yHotspot = art.height / 2;

    Writer w;
    ArrayHeader(w);
    FileHeader(w, BFT_COLORICON, xHotspot, yHotspot, maskBits);
    InfoHeader(w, art.width, 2 * art.height, 1, 2);
    ColourTable(w, blackWhite, 2);
    Check(w, maskHeaderEnd, "colour bitmap header");
    FileHeader(w, BFT_COLORICON, xHotspot, yHotspot, colourBits);
    InfoHeader(w, art.width, art.height, 4, 0);
    ColourTable(w, art.palette.data(), 16);
    Check(w, maskBits, "mask bits");
    MaskBits(w, art);
    Check(w, colourBits, "colour bits");
    ColourBits(w, art);
    return w.Bytes();
}

void WriteArray(std::ostream& out, const char* name, const char* source, const std::vector<std::uint8_t>& bytes)
{
    out << "\n// " << source << ", " << bytes.size() << " bytes.\n";
    out << "extern const std::byte " << name << "[] = {";
    char hex[24];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%sstd::byte{0x%02X},", i % 10 == 0 ? "\n    " : " ", bytes[i]);
        out << hex;
    }
    out << "\n};\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: genres <menu.txt> <pointer.txt> <output.cpp>\n");
        return 2;
    }
    try {
        Art menu = ReadArt(argv[1]);
        Expect(menu, 64, 32, false);
        Art pointer = ReadArt(argv[2]);
        Expect(pointer, 32, 32, true);

        std::ostringstream out;
        out << "// Written by genres from the artwork in resources/art; edit that, not this.\n";
        out << "#include \"resources/binaries.h\"\n";
        WriteArray(out, "bmpMenuBits", "BMP_MENU from menu.txt", MenuBitmap(menu));
        WriteArray(out, "ptrAppBits", "PTR_APP from pointer.txt", Pointer(pointer));

        std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
        file << out.str();
        file.close();
        if (!file)
            throw std::runtime_error(std::string(argv[3]) + ": cannot write");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "genres: %s\n", e.what());
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
