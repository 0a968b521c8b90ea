// The keyboard's keymap and state through xkbcommon: which keysym a key
// gives, whether it repeats, the modifiers held, and the text it types. A
// surface with a text field types through the locale's compose table (dead
// keys, compose sequences), which is read only when such a field first
// takes a key: reading it is a good part of what a start would cost. The
// keymap itself is compiled when a key or a held modifier first needs it:
// compositors send it at the start, and its compiled form (half a MiB of
// heap for a US keymap) would sit unused in a clock nobody types into; so
// would xkbcommon's context, made with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wayland_keys.h"

struct xkb_compose_state;
struct xkb_compose_table;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pm::wayland {

struct XkbDeleter {
    void operator()(xkb_context* p) const;
    void operator()(xkb_keymap* p) const;
    void operator()(xkb_state* p) const;
    void operator()(xkb_compose_table* p) const;
    void operator()(xkb_compose_state* p) const;
};

// What a key press gives: its keysym and the text the keymap (or the
// compose sequence it ends) types, or nothing at all while it is part of a
// compose sequence.
struct KeyPress {
    std::uint32_t keysym = 0;
    std::string text;
    bool swallowed = false;
};

// The character a keysym stands for, as UTF-8; empty for function keys.
std::string KeysymToUtf8(std::uint32_t keysym);

class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The compositor's keymap (xkb text in `fd`, which this owns from now
    // on), kept to be compiled at its first use; a keymap that does not
    // compile leaves the keyboard with the one before.
    bool setKeymap(int fd, std::uint32_t size);
    bool ready() const { return keymapFd_ >= 0 || state_ != nullptr; }
    void setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    HeldModifiers held() const;
    // `key` is the kernel's code, as wl_keyboard reports it.
    std::uint32_t keysym(std::uint32_t key) const;
    bool repeats(std::uint32_t key) const;
    // A press, with the compose table for a text field.
    KeyPress press(std::uint32_t key, bool compose);
    // A new focus starts no sequence half way.
    void resetCompose();
    // Whether the compose table has been read (tests of start-up watch it).
    bool composeLoaded() const { return composeTable_ != nullptr; }
    // Whether a keymap has been compiled (tests of start-up watch it).
    bool keymapCompiled() const { return keymap_ != nullptr; }

private:
    struct Modifiers {
        std::uint32_t depressed = 0;
        std::uint32_t latched = 0;
        std::uint32_t locked = 0;
        std::uint32_t group = 0;
    };

    xkb_compose_state* composer();
    // xkbcommon's context, made with the first keymap compiled.
    xkb_context* context() const;
    // Compiles the keymap kept by setKeymap, if any.
    void compile() const;
    void dropKeymapText() const;

    mutable std::unique_ptr<xkb_context, XkbDeleter> context_;
    mutable bool contextTried_ = false;
    // Compiled on demand from the keymap text in keymapFd_.
    mutable std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
    mutable std::unique_ptr<xkb_state, XkbDeleter> state_;
    mutable int keymapFd_ = -1;
    mutable std::uint32_t keymapSize_ = 0;
    Modifiers modifiers_;
    std::unique_ptr<xkb_compose_table, XkbDeleter> composeTable_;
    std::unique_ptr<xkb_compose_state, XkbDeleter> compose_;
    bool composeTried_ = false;
};

} // namespace pm::wayland
