/* The floor of a one-line clock, for bench/xclock/compare: the least an X
 * program does to show the time and change it on each second. A window the
 * size of its text in the server's core font, one XDrawImageString a tick,
 * one XFlush, and a select() until the next second; nothing more. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>

int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "floor: cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    XFontStruct* font = XLoadQueryFont(d, "fixed");
    if (!font) {
        fprintf(stderr, "floor: no font \"fixed\"\n");
        return 1;
    }
    const char* format = "%A, %B %d, at %I:%M:%S%p";
    int width = XTextWidth(font, "Wednesday, September 30, at 12:00:00PM", 38) + 4;
    int height = font->ascent + font->descent + 4;
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, BlackPixel(d, screen),
        WhitePixel(d, screen));
    GC gc = XCreateGC(d, w, 0, NULL);
    XSetFont(d, gc, font->fid);
    XSetForeground(d, gc, BlackPixel(d, screen));
    XSetBackground(d, gc, WhitePixel(d, screen));
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    int fd = ConnectionNumber(d);
    for (;;) {
        char text[64];
        struct timeval now;
        gettimeofday(&now, NULL);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        size_t n = strftime(text, sizeof text, format, &local);
        XDrawImageString(d, w, gc, 2, 2 + font->ascent, text, (int)n);
        XFlush(d);
        /* Until the next second, or an expose. */
        struct timeval left = { 0, 1000000 - now.tv_usec };
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        while (select(fd + 1, &in, NULL, NULL, &left) > 0 || XPending(d)) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == Expose) {
                    XDrawImageString(d, w, gc, 2, 2 + font->ascent, text, (int)n);
                    XFlush(d);
                }
            }
            FD_SET(fd, &in);
        }
    }
}
