// genicon: draws the program's icon, the clock face of resources/art/pointer.txt,
// as a PNG of the given size with cairo.
//
//   genicon <size> <output.png>
//
// The design: a dark-blue rim around a white face, black marks at 12, 3, 6 and
// 9, grey dots at the other hours (squares at small sizes), a black minute hand up to 12, a black hour
// hand to 3 and a red square where they meet. Circles cannot be crisp, but
// every straight thing is: hands, marks and the centre are whole-pixel
// rectangles with even widths, so they sit on the pixel grid around the
// centre (a pixel corner, since every size is even) at every size.
//
// On a bad argument or a failed write it prints why on stderr and exits with 1.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb DarkBlue { 0.0, 0.0, 128 / 255.0 };
constexpr Rgb White { 1.0, 1.0, 1.0 };
constexpr Rgb Black { 0.0, 0.0, 0.0 };
constexpr Rgb DarkGrey { 128 / 255.0, 128 / 255.0, 128 / 255.0 };
constexpr Rgb Red { 1.0, 0.0, 0.0 };

constexpr int MinSize = 16;
constexpr int MaxSize = 1024;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// At least `least` pixels, otherwise `fraction` of the size rounded to a
// whole pixel.
int Pixels(int size, double fraction, int least)
{
    const int n = static_cast<int>(std::lround(size * fraction));
    return n < least ? least : n;
}

// The same, rounded to an even count so that it centres on a pixel corner.
int EvenPixels(int size, double fraction, int least)
{
    const int n = 2 * static_cast<int>(std::lround(size * fraction / 2));
    return n < least ? least : n;
}

void Fill(cairo_t* cr, Rgb colour)
{
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_fill(cr);
}

void Box(cairo_t* cr, int x, int y, int width, int height, Rgb colour)
{
    cairo_rectangle(cr, x, y, width, height);
    Fill(cr, colour);
}

void Draw(cairo_t* cr, int size)
{
    const int centre = size / 2;
    const double outer = size / 2.0 - (size < 64 ? 1.0 : size / 64.0); // a clear edge, as in the art
    const int rim = Pixels(size, 1 / 14.0, 2);
    const double face = outer - rim;
    const int hand = EvenPixels(size, 1 / 20.0, 2);

    cairo_arc(cr, centre, centre, outer, 0, 2 * M_PI);
    Fill(cr, DarkBlue);
    cairo_arc(cr, centre, centre, face, 0, 2 * M_PI);
    Fill(cr, White);

    // The four quarter marks stand on the face's edge, one hand wide; the
    // grey dots sit a little further in, where the art has them.
    const int markLength = Pixels(size, 1 / 16.0, 1);
    const int markOut = static_cast<int>(std::floor(face)) - (size < 32 ? 0 : 1);
    const int half = hand / 2;
    Box(cr, centre - half, centre - markOut, hand, markLength, Black);             // 12
    Box(cr, centre - half, centre + markOut - markLength, hand, markLength, Black); // 6
    Box(cr, centre + markOut - markLength, centre - half, markLength, hand, Black); // 3
    Box(cr, centre - markOut, centre - half, markLength, hand, Black);              // 9
    if (size >= 22) {
        const int dot = Pixels(size, 1 / 32.0, 1);
        const double radius = face - markLength - dot / 2.0;
        for (int hour = 1; hour < 12; ++hour) {
            if (hour % 3 == 0)
                continue;
            const double angle = hour * M_PI / 6;
            const double x = centre + radius * std::sin(angle);
            const double y = centre - radius * std::cos(angle);
            if (size >= 64) { // big enough to be round, as in the scalable icon
                cairo_arc(cr, x, y, dot / 2.0, 0, 2 * M_PI);
                Fill(cr, DarkGrey);
            } else {
                Box(cr, static_cast<int>(std::lround(x - dot / 2.0)), static_cast<int>(std::lround(y - dot / 2.0)),
                    dot, dot, DarkGrey);
            }
        }
    }

    // The minute hand reaches almost to the marks, the hour hand half as far.
    const int minuteLength = static_cast<int>(std::floor(face * 0.72));
    const int hourLength = static_cast<int>(std::floor(face * 0.5));
    Box(cr, centre - half, centre - minuteLength, hand, minuteLength + half, Black);
    Box(cr, centre - half, centre - half, hourLength + half, hand, Black);
    Box(cr, centre - half, centre - half, hand, hand, Red);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: genicon <size> <output.png>\n", stderr);
        return 1;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || size < MinSize || size > MaxSize || size % 2 != 0) {
        std::fprintf(stderr, "genicon: the size must be an even number from %d to %d, not '%s'\n", MinSize, MaxSize,
            argv[1]);
        return 1;
    }
    const int pixels = static_cast<int>(size);
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    Draw(cr.get(), pixels);
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "genicon: drawing failed: %s\n", cairo_status_to_string(cairo_status(cr.get())));
        return 1;
    }
    const cairo_status_t written = cairo_surface_write_to_png(surface.get(), argv[2]);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "genicon: cannot write %s: %s\n", argv[2], cairo_status_to_string(written));
        return 1;
    }
    return 0;
}
