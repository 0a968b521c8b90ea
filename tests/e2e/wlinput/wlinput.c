/* A pointer and a keyboard for the end-to-end tests on a wlroots compositor,
 * made through the virtual-pointer and virtual-keyboard protocols and driven
 * by lines on standard input, one command a line; each answers "ok" (or
 * "error: ...") on standard output once the compositor has taken it in.
 *
 *   move X Y W H      the pointer to X,Y of a layout W by H (logical units)
 *   down B | up B     a button (left, right or middle) pressed or let go
 *   keydown K | keyup K   a key, by its keysym name (Return, a, Escape)
 *   key K...          each key pressed and let go; "ctrl+a" holds Ctrl
 *   type TEXT         the rest of the line typed character by character
 *   sync              nothing but the answer
 *
 * One process for a whole test: a device made anew for each step would come
 * and go on the seat, and a client's first key after a new keyboard can be
 * lost while the compositor hands the new keymap round. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointerManager;
static struct zwp_virtual_keyboard_manager_v1* keyboardManager;

static void onGlobal(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointerManager = wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboardManager = wl_registry_bind(r, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void onGlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}

static const struct wl_registry_listener registryListener = { onGlobal, onGlobalRemove };

static struct wl_display* display;
static struct zwlr_virtual_pointer_v1* pointer;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct xkb_keymap* keymap;
static xkb_mod_mask_t shiftMask, ctrlMask, altMask;
static xkb_mod_mask_t held; /* modifiers down now */

static uint32_t now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static int sendKeymap(void)
{
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    /* Right Alt is the compose key, for the compose sequences of a text field. */
    struct xkb_rule_names names = { "evdev", "pc105", "us", "", "compose:ralt" };
    keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!keymap)
        return -1;
    shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    ctrlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    altMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    size_t size = strlen(text) + 1;
    int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
        return -1;
    char* map = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return -1;
    memcpy(map, text, size);
    munmap(map, size);
    free(text);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return 0;
}

/* The key (evdev code) and shift level that give a keysym in the keymap. */
struct Found {
    xkb_keysym_t sym;
    xkb_keycode_t code;
    int level;
};

static void look(struct xkb_keymap* map, xkb_keycode_t code, void* data)
{
    struct Found* f = data;
    if (f->code)
        return;
    for (int level = 0; level < 2; ++level) {
        const xkb_keysym_t* syms;
        int n = xkb_keymap_key_get_syms_by_level(map, code, 0, (xkb_level_index_t)level, &syms);
        for (int i = 0; i < n; ++i)
            if (syms[i] == f->sym) {
                f->code = code;
                f->level = level;
                return;
            }
    }
}

static int findKey(xkb_keysym_t sym, uint32_t* key, int* shifted)
{
    struct Found f = { sym, 0, 0 };
    xkb_keymap_key_for_each(keymap, look, &f);
    if (!f.code)
        return -1;
    *key = f.code - 8;
    *shifted = f.level == 1;
    return 0;
}

static void modifiers(void) { zwp_virtual_keyboard_v1_modifiers(keyboard, held, 0, 0, 0); }

static void press(uint32_t key, int down)
{
    zwp_virtual_keyboard_v1_key(keyboard, now(), key, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

static xkb_mod_mask_t modifierOf(const char* name)
{
    if (strcmp(name, "ctrl") == 0)
        return ctrlMask;
    if (strcmp(name, "shift") == 0)
        return shiftMask;
    if (strcmp(name, "alt") == 0)
        return altMask;
    return 0;
}

/* A key by name, or a character of typed text: pressed, let go, or both,
 * with the modifiers it needs held around it. */
static int keyBySym(xkb_keysym_t sym, int down, int up, xkb_mod_mask_t extra)
{
    uint32_t key;
    int shifted;
    if (sym == XKB_KEY_NoSymbol || findKey(sym, &key, &shifted) != 0)
        return -1;
    const xkb_mod_mask_t add = extra | (shifted ? shiftMask : 0);
    if (down) {
        if ((held | add) != held) {
            held |= add;
            modifiers();
        }
        press(key, 1);
    }
    if (up) {
        press(key, 0);
        if (held & add) {
            held &= ~add;
            modifiers();
        }
    }
    return 0;
}

static int keyCommand(char* spec, int down, int up)
{
    xkb_mod_mask_t extra = 0;
    char* plus;
    while ((plus = strchr(spec, '+')) && plus[1]) {
        *plus = 0;
        extra |= modifierOf(spec);
        spec = plus + 1;
    }
    return keyBySym(xkb_keysym_from_name(spec, XKB_KEYSYM_NO_FLAGS), down, up, extra);
}

static uint32_t buttonOf(const char* name)
{
    if (strcmp(name, "left") == 0)
        return BTN_LEFT;
    if (strcmp(name, "right") == 0)
        return BTN_RIGHT;
    if (strcmp(name, "middle") == 0)
        return BTN_MIDDLE;
    return 0;
}

static const char* run(char* line)
{
    char* rest = NULL;
    char* word = strtok_r(line, " \n", &rest);
    if (!word || strcmp(word, "sync") == 0)
        return NULL;
    if (strcmp(word, "move") == 0) {
        unsigned x, y, w, h;
        if (sscanf(rest, "%u %u %u %u", &x, &y, &w, &h) != 4)
            return "move X Y W H";
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, w, h);
        zwlr_virtual_pointer_v1_frame(pointer);
        return NULL;
    }
    if (strcmp(word, "down") == 0 || strcmp(word, "up") == 0) {
        char* name = strtok_r(NULL, " \n", &rest);
        uint32_t button = name ? buttonOf(name) : 0;
        if (!button)
            return "no such button";
        zwlr_virtual_pointer_v1_button(pointer, now(), button,
            word[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        return NULL;
    }
    if (strcmp(word, "keydown") == 0 || strcmp(word, "keyup") == 0 || strcmp(word, "key") == 0) {
        const int down = strcmp(word, "keyup") != 0;
        const int up = strcmp(word, "keydown") != 0;
        for (char* k; (k = strtok_r(NULL, " \n", &rest));) {
            if (keyCommand(k, down, up) != 0)
                return "no such key";
            wl_display_roundtrip(display);
        }
        return NULL;
    }
    if (strcmp(word, "type") == 0) {
        size_t n = strlen(rest);
        while (n && rest[n - 1] == '\n')
            rest[--n] = 0;
        for (char* c = rest; *c; ++c) {
            if (keyBySym(xkb_utf32_to_keysym((unsigned char)*c), 1, 1, 0) != 0)
                return "a character no key types";
            wl_display_roundtrip(display);
        }
        return NULL;
    }
    return "unknown command";
}

int main(void)
{
    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wlinput: no Wayland compositor at $WAYLAND_DISPLAY\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!seat || !pointerManager || !keyboardManager) {
        fprintf(stderr, "wlinput: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
    if (sendKeymap() != 0) {
        fprintf(stderr, "wlinput: no keymap\n");
        return 1;
    }
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    char line[4096];
    printf("ready\n");
    while (fgets(line, sizeof line, stdin)) {
        const char* error = run(line);
        if (wl_display_roundtrip(display) < 0) {
            printf("error: the compositor went away\n");
            return 1;
        }
        if (error)
            printf("error: %s\n", error);
        else
            printf("ok\n");
    }
    return 0;
}
