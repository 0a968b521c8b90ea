/* The floor of a one-line clock built on Zorvik's libraries, for
 * bench/xclock/compare: what any program maps that shows the time with
 * cairo's text in DejaVu Sans through FreeType, in an X window in the corner
 * of the screen. It links what the clock links (Xlib and its XCB connection,
 * cairo with FreeType and fontconfig, pixman) and uses each once: no
 * settings, no menu, no dialogs, no cache of cells, no monitors. Each second
 * it draws the whole line with cairo into an image and puts that on the
 * window. The font is opened from its
 * file, as the clock does with a warm cache (fontconfig is loaded but never
 * reads its configuration). */
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <locale.h>
#include <pixman.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>

#define FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

static void draw(Display* d, Window w, GC gc, XImage* image, cairo_surface_t* surface, cairo_t* cr, double baseline,
    const char* text)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 2, baseline);
    cairo_show_text(cr, text);
    cairo_surface_flush(surface);
    XPutImage(d, w, gc, image, 0, 0, 0, 0, image->width, image->height);
    XFlush(d);
}

int main(void)
{
    setlocale(LC_CTYPE, "");
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "floor_libs: cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    FT_Library ft;
    FT_Face face;
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, FONT_FILE, 0, &face)) {
        fprintf(stderr, "floor_libs: cannot open %s\n", FONT_FILE);
        return 1;
    }
    cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* mcr = cairo_create(measure);
    cairo_set_font_face(mcr, font);
    cairo_set_font_size(mcr, 10.0 * 96.0 / 72.0); /* 10 points at 96 dpi */
    const char* format = "%A, %B %d, at %I:%M:%S%p";
    cairo_text_extents_t extents;
    cairo_font_extents_t fe;
    cairo_text_extents(mcr, "Wednesday, September 30, at 12:00:00PM", &extents);
    cairo_font_extents(mcr, &fe);
    int width = (int)extents.x_advance + 4;
    int height = (int)(fe.ascent + fe.descent) + 4;
    cairo_matrix_t size;
    cairo_get_font_matrix(mcr, &size);
    cairo_destroy(mcr);
    cairo_surface_destroy(measure);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_matrix(cr, &size);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0,
        (char*)cairo_image_surface_get_data(surface), width, height, 32, cairo_image_surface_get_stride(surface));
    Window w = XCreateSimpleWindow(d, root, 0, 0, width, height, 0, BlackPixel(d, screen), WhitePixel(d, screen));
    GC gc = XCreateGC(d, w, 0, NULL);
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    /* The XCB connection the clock writes its ticks through. */
    if (!XGetXCBConnection(d) || pixman_version() == 0 || !FcGetVersion())
        return 1;
    int fd = ConnectionNumber(d);
    for (;;) {
        char text[64];
        struct timeval now;
        gettimeofday(&now, NULL);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        strftime(text, sizeof text, format, &local);
        draw(d, w, gc, image, surface, cr, 2 + fe.ascent, text);
        /* Until the next second, or an expose. */
        struct timeval left = { 0, 1000000 - now.tv_usec };
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        while (select(fd + 1, &in, NULL, NULL, &left) > 0 || XPending(d)) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == Expose)
                    draw(d, w, gc, image, surface, cr, 2 + fe.ascent, text);
            }
            FD_SET(fd, &in);
        }
    }
}
