/* Tells when a clock first shows on a wlroots compositor's first output:
 * copies one frame to start from, prints "ready", then waits for frames
 * that change something (screencopy's copy_with_damage) until one holds a
 * run of 100 white pels in a row (a clock's ground) and prints the time it
 * was shown, in seconds of CLOCK_MONOTONIC. Exit status 1 after 10 s
 * without one. For bench/wayland/compare. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client.h"

static struct wl_shm* shm;
static struct wl_output* output;
/* Stays null unless the compositor offers version 2 or later; main then stops with status 2. */
static struct zwlr_screencopy_manager_v1* manager;

static void onGlobal(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    /* Later outputs are passed over once one is bound, so the captures all come from the first one
       announced. The screencopy manager is bound at version 2 because copy_with_damage does not
       exist in version 1. */
    if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_output_interface.name) == 0 && !output)
        output = wl_registry_bind(r, name, &wl_output_interface, 1);
    else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && version >= 2)
        manager = wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 2);
}

static void onGlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}

static const struct wl_registry_listener registryListener = { onGlobal, onGlobalRemove };

/* What the events of one capture leave behind. The three flags are what capture's dispatch loops
   wait on; sec and nsec hold the time the compositor gives with the ready event. */
struct Frame {
    uint32_t format, width, height, stride;
    int haveBuffer, done, failed;
    uint64_t sec;
    uint32_t nsec;
};

static void onBuffer(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t format, uint32_t w, uint32_t h,
    uint32_t stride)
{
    (void)f;
    struct Frame* fr = data;
    fr->format = format;
    fr->width = w;
    fr->height = h;
    fr->stride = stride;
    fr->haveBuffer = 1;
}

static void onFlags(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t flags)
{
    (void)data;
    (void)f;
    (void)flags;
}

static void onReady(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t hi, uint32_t lo, uint32_t nsec)
{
    (void)f;
    struct Frame* fr = data;
    /* The protocol has no 64-bit argument, so the seconds come in two halves: hi 1 and lo 5 make
       4294967301. */
    fr->sec = ((uint64_t)hi << 32) | lo;
    fr->nsec = nsec;
    fr->done = 1;
}

static void onFailed(void* data, struct zwlr_screencopy_frame_v1* f)
{
    (void)f;
    ((struct Frame*)data)->failed = 1;
}

static void onDamage(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    (void)data;
    (void)f;
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}

static void onDmabuf(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t format, uint32_t w, uint32_t h)
{
    (void)data;
    (void)f;
    (void)format;
    (void)w;
    (void)h;
}

static void onBufferDone(void* data, struct zwlr_screencopy_frame_v1* f)
{
    (void)data;
    (void)f;
}

/* The handlers stand in the protocol's event order. The last two belong to version 3 events, which
   a manager bound at version 2 does not send. */
static const struct zwlr_screencopy_frame_v1_listener frameListener = { onBuffer, onFlags, onReady, onFailed,
    onDamage, onDmabuf, onBufferDone };

/* The shared memory and its buffer are made by the first capture and used again by each later one,
   so pixels holds the latest copy. */
static void* pixels;
static size_t pixelsSize;
static struct wl_buffer* buffer;

/* One copy of the output's next frame (or next changed frame) into the
 * buffer; 0 when it came. */
static int capture(struct wl_display* d, int onChange, struct Frame* fr)
{
    /* Clears the flags of the capture before, or the loops below would end at once on old answers. */
    memset(fr, 0, sizeof *fr);
    struct zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(manager, 0, output);
    zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, fr);
    /* The copy can't be asked for until the compositor has told the format, size and stride that
       the buffer must have. */
    while (!fr->haveBuffer && !fr->failed)
        if (wl_display_dispatch(d) < 0)
            return -1;
    if (fr->failed)
        return -1;
    /* Stride counts bytes: 7680 by 1080 rows takes 8294400 bytes. */
    size_t size = (size_t)fr->stride * fr->height;
    if (!buffer) {
        int fd = memfd_create("wlshown", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
            return -1;
        pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        pixelsSize = size;
        struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
        buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)fr->width, (int32_t)fr->height, (int32_t)fr->stride,
            fr->format);
        /* The buffer keeps the pool's memory alive and the mapping outlasts the descriptor, so
           both can go here. */
        wl_shm_pool_destroy(pool);
        close(fd);
    }
    /* With damage the compositor holds the copy back until the output changes; without it the next
       frame will do. */
    if (onChange)
        zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer);
    else
        zwlr_screencopy_frame_v1_copy(frame, buffer);
    while (!fr->done && !fr->failed)
        if (wl_display_dispatch(d) < 0)
            return -1;
    zwlr_screencopy_frame_v1_destroy(frame);
    return fr->failed ? -1 : 0;
}

static int showsClock(const struct Frame* fr)
{
    /* Rows are found by stride, since they may be wider than their pels. The run starts anew on
       each row and after any pel that isn't white: 99 white pels and a grey one count for nothing.
       The mask leaves out the top byte, which carries no colour. */
    for (uint32_t y = 0; y < fr->height; ++y) {
        const uint32_t* row = (const uint32_t*)((const char*)pixels + (size_t)y * fr->stride);
        int run = 0;
        for (uint32_t x = 0; x < fr->width; ++x) {
            run = (row[x] & 0xFFFFFF) == 0xFFFFFF ? run + 1 : 0;
            if (run >= 100)
                return 1;
        }
    }
    return 0;
}

int main(void)
{
    struct wl_display* d = wl_display_connect(NULL);
    if (!d) {
        fprintf(stderr, "wlshown: no compositor at $WAYLAND_DISPLAY\n");
        return 2;
    }
    struct wl_registry* registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &registryListener, NULL);
    /* The globals are announced during this round trip, so the check below must follow it. */
    wl_display_roundtrip(d);
    if (!shm || !output || !manager) {
        fprintf(stderr, "wlshown: the compositor offers no screen copy (version 2)\n");
        return 2;
    }
    struct Frame fr;
    if (capture(d, 0, &fr) != 0) {
        fprintf(stderr, "wlshown: the first copy failed\n");
        return 2;
    }
    printf("ready\n");
    /* Into a pipe stdout is fully buffered, and a reader waiting for "ready" would not see it
       before the exit. */
    fflush(stdout);
    /* A screen that never changes again would keep the copy waiting. */
    alarm(12);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (capture(d, 1, &fr) != 0) {
            fprintf(stderr, "wlshown: a copy failed\n");
            return 2;
        }
        if (showsClock(&fr)) {
            /* Nine digits keep the fraction right: 5 s and 42 ns print as 5.000000042. */
            printf("%llu.%09u\n", (unsigned long long)fr.sec, fr.nsec);
            return 0;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        /* Reached only after a frame without a clock. Whole seconds are compared, so the limit
           falls between 10 and 11 s, before the alarm at 12, whose signal ends the process even
           inside a waiting capture. */
        if (now.tv_sec - start.tv_sec > 10)
            return 1;
    }
}
