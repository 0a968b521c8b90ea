/* The floor of a one-line clock on a wlroots compositor, for
 * bench/wayland/compare: the least a Wayland program does to show the time
 * and change it on each second. One layer surface on the top layer, two
 * buffers in one shared-memory pool, the seconds as two seven-segment digits
 * on a white line; a tick draws the two digits into a buffer the compositor
 * has let go of, attaches it with those pels as damage and commits, then
 * sleeps in poll() until the next second or the compositor's next event.
 * Nothing more: no input, no fonts, no other output.
 *
 * With --no-release it measures what the compositor's letting go of the
 * buffer costs: after the first picture each tick draws into the buffer
 * shown and commits its damage without attaching any, so no buffer is let
 * go and nothing wakes the program but its timer (the screen then shows no
 * change: a measure, no clock).
 *
 * With --atlas a tick attaches no buffer and still changes the screen: the
 * ten digits are drawn once into an atlas buffer, attached once to two
 * desynchronised sub-surfaces, one over each digit's place, each with a
 * viewport; a tick points a sub-surface's viewport at the digit it is to
 * show (set_source) and commits that sub-surface. The compositor never
 * lets the atlas go, so nothing but the timer wakes the program. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"

enum { WIDTH = 240, HEIGHT = 20, DIGIT_W = 8, DIGIT_H = 14, DIGIT_X = 100, DIGIT_Y = 3 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* layerShell;
static struct wl_subcompositor* subcompositor;
static struct wp_viewporter* viewporter;

struct Buffer {
    struct wl_buffer* buffer;
    uint32_t* pels;
    int busy;
};

static struct Buffer buffers[2];
static int configured;

static void onGlobal(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        layerShell = wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1);
    else if (strcmp(interface, wl_subcompositor_interface.name) == 0)
        subcompositor = wl_registry_bind(r, name, &wl_subcompositor_interface, 1);
    else if (strcmp(interface, wp_viewporter_interface.name) == 0)
        viewporter = wl_registry_bind(r, name, &wp_viewporter_interface, 1);
}

static void onGlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}

static const struct wl_registry_listener registryListener = { onGlobal, onGlobalRemove };

static void onConfigure(void* data, struct zwlr_layer_surface_v1* l, uint32_t serial, uint32_t w, uint32_t h)
{
    (void)data;
    (void)w;
    (void)h;
    zwlr_layer_surface_v1_ack_configure(l, serial);
    configured = 1;
}

static void onClosed(void* data, struct zwlr_layer_surface_v1* l)
{
    (void)data;
    (void)l;
}

static const struct zwlr_layer_surface_v1_listener layerListener = { onConfigure, onClosed };

static void onRelease(void* data, struct wl_buffer* b)
{
    (void)b;
    ((struct Buffer*)data)->busy = 0;
}

static const struct wl_buffer_listener bufferListener = { onRelease };

/* Segments a..g of each digit, as bits 0..6. */
static const unsigned char segments[10] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };

static void fill(uint32_t* pels, int stride, int x, int y, int w, int h, uint32_t colour)
{
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            pels[row * stride + col] = colour;
}

static void drawDigitIn(uint32_t* pels, int stride, int x, int y, int digit)
{
    const int half = DIGIT_H / 2;
    fill(pels, stride, x, y, DIGIT_W, DIGIT_H, 0xffffffff);
    const unsigned s = segments[digit];
    if (s & 0x01) fill(pels, stride, x, y, DIGIT_W, 1, 0xff000000);
    if (s & 0x02) fill(pels, stride, x + DIGIT_W - 1, y, 1, half, 0xff000000);
    if (s & 0x04) fill(pels, stride, x + DIGIT_W - 1, y + half, 1, half, 0xff000000);
    if (s & 0x08) fill(pels, stride, x, y + DIGIT_H - 1, DIGIT_W, 1, 0xff000000);
    if (s & 0x10) fill(pels, stride, x, y + half, 1, half, 0xff000000);
    if (s & 0x20) fill(pels, stride, x, y, 1, half, 0xff000000);
    if (s & 0x40) fill(pels, stride, x, y + half - 1, DIGIT_W, 1, 0xff000000);
}

static void drawDigit(uint32_t* pels, int x, int digit) { drawDigitIn(pels, WIDTH, x, DIGIT_Y, digit); }

/* The atlas: the ten digits side by side, in a buffer of its own. */
struct Cell {
    struct wl_surface* surface;
    struct wl_subsurface* subsurface;
    struct wp_viewport* viewport;
    int shows;
};

static struct Cell cells[2];

/* --restack: a sub-surface per digit and place, each with the digit's own
 * buffer attached once; the one shown stands above the line's surface, the
 * others below it, where its opaque pels hide them. */
static struct wl_subsurface* stacks[2][10];

static void restack(struct Cell* c, int place, int digit)
{
    wl_subsurface_place_below(stacks[place][c->shows], c->surface);
    wl_subsurface_place_above(stacks[place][digit], c->surface);
    c->shows = digit;
}

/* -> 0, or -1 when the compositor lacks sub-surfaces. */
static int makeStacks(struct wl_surface* parent, int firstTens, int firstUnits)
{
    if (!subcompositor)
        return -1;
    const size_t one = (size_t)DIGIT_W * DIGIT_H * 4;
    int fd = memfd_create("floor-digits", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)(10 * one)) != 0)
        return -1;
    uint32_t* pels = mmap(NULL, 10 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pels == MAP_FAILED)
        return -1;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)(10 * one));
    struct wl_buffer* digits[10];
    for (int digit = 0; digit < 10; ++digit) {
        drawDigitIn(pels + (size_t)digit * DIGIT_W * DIGIT_H, DIGIT_W, 0, 0, digit);
        digits[digit] = wl_shm_pool_create_buffer(
            pool, (int32_t)(digit * one), DIGIT_W, DIGIT_H, DIGIT_W * 4, WL_SHM_FORMAT_XRGB8888);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    struct wl_region* none = wl_compositor_create_region(compositor);
    for (int place = 0; place < 2; ++place)
        for (int digit = 0; digit < 10; ++digit) {
            struct wl_surface* s = wl_compositor_create_surface(compositor);
            struct wl_subsurface* sub = wl_subcompositor_get_subsurface(subcompositor, s, parent);
            wl_subsurface_set_position(sub, DIGIT_X + place * (DIGIT_W + 2), DIGIT_Y);
            wl_subsurface_set_desync(sub);
            wl_surface_set_input_region(s, none);
            wl_surface_attach(s, digits[digit], 0, 0);
            wl_surface_damage_buffer(s, 0, 0, DIGIT_W, DIGIT_H);
            wl_surface_commit(s);
            wl_subsurface_place_below(sub, parent);
            stacks[place][digit] = sub;
        }
    wl_region_destroy(none);
    for (int place = 0; place < 2; ++place) {
        cells[place].surface = parent;
        cells[place].shows = place == 0 ? firstTens : firstUnits;
        wl_subsurface_place_above(stacks[place][cells[place].shows], parent);
    }
    return 0;
}

static void showDigit(struct Cell* c, int digit)
{
    wp_viewport_set_source(c->viewport, wl_fixed_from_int(digit * DIGIT_W), wl_fixed_from_int(0),
        wl_fixed_from_int(DIGIT_W), wl_fixed_from_int(DIGIT_H));
    wl_surface_commit(c->surface);
    c->shows = digit;
}

/* -> 0, or -1 when the compositor lacks what the atlas needs. */
static int makeAtlas(struct wl_surface* parent, int firstTens, int firstUnits)
{
    if (!subcompositor || !viewporter)
        return -1;
    const int w = 10 * DIGIT_W;
    const size_t size = (size_t)w * DIGIT_H * 4;
    int fd = memfd_create("floor-atlas", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
        return -1;
    uint32_t* pels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pels == MAP_FAILED)
        return -1;
    for (int digit = 0; digit < 10; ++digit)
        drawDigitIn(pels, w, digit * DIGIT_W, 0, digit);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    struct wl_buffer* atlas = wl_shm_pool_create_buffer(pool, 0, w, DIGIT_H, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    struct wl_region* none = wl_compositor_create_region(compositor);
    for (int i = 0; i < 2; ++i) {
        struct Cell* c = &cells[i];
        c->surface = wl_compositor_create_surface(compositor);
        c->subsurface = wl_subcompositor_get_subsurface(subcompositor, c->surface, parent);
        wl_subsurface_set_position(c->subsurface, DIGIT_X + i * (DIGIT_W + 2), DIGIT_Y);
        wl_subsurface_set_desync(c->subsurface);
        wl_surface_set_input_region(c->surface, none);
        c->viewport = wp_viewporter_get_viewport(viewporter, c->surface);
        wp_viewport_set_destination(c->viewport, DIGIT_W, DIGIT_H);
        wl_surface_attach(c->surface, atlas, 0, 0);
        wl_surface_damage_buffer(c->surface, 0, 0, w, DIGIT_H);
        showDigit(c, i == 0 ? firstTens : firstUnits);
    }
    wl_region_destroy(none);
    return 0;
}

static int dispatch(struct wl_display* d)
{
    if (wl_display_dispatch_pending(d) < 0)
        return -1;
    return wl_display_flush(d) < 0 && errno != EAGAIN ? -1 : 0;
}

int main(int argc, char** argv)
{
    const int noRelease = argc > 1 && strcmp(argv[1], "--no-release") == 0;
    const int restacked = argc > 1 && strcmp(argv[1], "--restack") == 0;
    const int atlas = restacked || (argc > 1 && strcmp(argv[1], "--atlas") == 0);
    if (argc > 2 || (argc > 1 && !noRelease && !atlas)) {
        fprintf(stderr, "usage: floor [--no-release | --atlas | --restack]\n");
        return 2;
    }
    struct wl_display* d = wl_display_connect(NULL);
    if (!d) {
        fprintf(stderr, "floor: cannot connect to the compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(d);
    if (!compositor || !shm || !layerShell) {
        fprintf(stderr, "floor: the compositor offers no layer-shell or shared memory\n");
        return 1;
    }
    const size_t size = (size_t)WIDTH * HEIGHT * 4;
    int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)(2 * size)) != 0) {
        fprintf(stderr, "floor: no shared memory\n");
        return 1;
    }
    uint32_t* pels = mmap(NULL, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pels == MAP_FAILED) {
        fprintf(stderr, "floor: no shared memory\n");
        return 1;
    }
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)(2 * size));
    for (int i = 0; i < 2; ++i) {
        buffers[i].pels = pels + (size_t)i * WIDTH * HEIGHT;
        buffers[i].buffer
            = wl_shm_pool_create_buffer(pool, (int32_t)(i * size), WIDTH, HEIGHT, WIDTH * 4, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffers[i].buffer, &bufferListener, &buffers[i]);
        fill(buffers[i].pels, WIDTH, 0, 0, WIDTH, HEIGHT, 0xffffffff);
    }
    wl_shm_pool_destroy(pool);
    close(fd);

    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "floor");
    zwlr_layer_surface_v1_add_listener(layer, &layerListener, NULL);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(layer, WIDTH, HEIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(d) < 0) {
            fprintf(stderr, "floor: the compositor went away\n");
            return 1;
        }

    int first = 1;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (atlas) {
            const int s = (int)(now.tv_sec % 60);
            if (first) {
                /* The line once, under the two digits' sub-surfaces. */
                if ((restacked ? makeStacks(surface, s / 10, s % 10) : makeAtlas(surface, s / 10, s % 10)) != 0) {
                    fprintf(stderr, "floor: the compositor offers no sub-surfaces or viewports\n");
                    return 1;
                }
                wl_surface_attach(surface, buffers[0].buffer, 0, 0);
                wl_surface_damage_buffer(surface, 0, 0, WIDTH, HEIGHT);
                wl_surface_commit(surface);
                first = 0;
            } else if (restacked) {
                if (cells[0].shows != s / 10)
                    restack(&cells[0], 0, s / 10);
                if (cells[1].shows != s % 10)
                    restack(&cells[1], 1, s % 10);
                wl_surface_commit(surface);
            } else {
                if (cells[0].shows != s / 10)
                    showDigit(&cells[0], s / 10);
                if (cells[1].shows != s % 10)
                    showDigit(&cells[1], s % 10);
            }
        }
        struct Buffer* b = atlas ? NULL : !buffers[0].busy ? &buffers[0] : !buffers[1].busy ? &buffers[1] : NULL;
        if (noRelease && !first)
            b = &buffers[0];
        if (b) {
            const int s = (int)(now.tv_sec % 60);
            drawDigit(b->pels, DIGIT_X, s / 10);
            drawDigit(b->pels, DIGIT_X + DIGIT_W + 2, s % 10);
            if (first || !noRelease)
                wl_surface_attach(surface, b->buffer, 0, 0);
            if (first)
                wl_surface_damage_buffer(surface, 0, 0, WIDTH, HEIGHT);
            else
                wl_surface_damage_buffer(surface, DIGIT_X, DIGIT_Y, 2 * DIGIT_W + 2, DIGIT_H);
            wl_surface_commit(surface);
            b->busy = 1;
            first = 0;
        }
        if (dispatch(d) < 0)
            return 1;
        /* Until the next second, reading whatever the compositor sends. */
        for (;;) {
            struct timespec t;
            clock_gettime(CLOCK_REALTIME, &t);
            const long long ns = (long long)(now.tv_sec + 1 - t.tv_sec) * 1000000000 - t.tv_nsec;
            const long left = (long)((ns + 999999) / 1000000);
            if (left <= 0)
                break;
            while (wl_display_prepare_read(d) != 0)
                if (wl_display_dispatch_pending(d) < 0)
                    return 1;
            wl_display_flush(d);
            struct pollfd p = { wl_display_get_fd(d), POLLIN, 0 };
            int ready = poll(&p, 1, (int)left);
            if (ready > 0) {
                if (wl_display_read_events(d) < 0)
                    return 1;
            } else {
                wl_display_cancel_read(d);
            }
            if (dispatch(d) < 0)
                return 1;
        }
    }
}
