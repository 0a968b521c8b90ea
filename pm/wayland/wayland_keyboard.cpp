/*
 * Turns the key codes and modifier masks of a Wayland seat into keysyms, repeat flags, held
 * modifiers and typed text. setKeymap only stores the file descriptor; held, keysym, repeats and
 * press call compile when they need the keymap, and compile builds keymap and state from the text
 * and closes the descriptor. The modifier masks are kept apart from the xkb state, so that compile
 * can apply them to a state built after they arrived. When asked to compose, press offers the
 * keysym to the compose state first and takes the keymap's own text if no sequence is involved.
 */
#include "wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pm::wayland {
namespace {

// xkbcommon counts keys as X does: the kernel's code plus 8.
constexpr std::uint32_t kXkbOffset = 8;

// The locale whose compose table applies, as setlocale finds it.
const char* ComposeLocale()
{
    // An empty variable counts as unset: with LC_ALL empty, LC_CTYPE unset and LANG=de_DE.UTF-8,
    // the search goes on to LANG.
    for (const char* name : { "LC_ALL", "LC_CTYPE", "LANG" })
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return "C";
}

} // namespace

std::string KeysymToUtf8(std::uint32_t keysym)
{
    char buffer[16] = {};
    const int n = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    // The count includes the closing NUL: é gives 3, so 2 bytes are kept. A keysym without a
    // character gives 0 and a failure -1; both end as an empty string.
    return n > 1 ? std::string(buffer, static_cast<std::size_t>(n - 1)) : std::string();
}

void XkbDeleter::operator()(xkb_context* p) const { xkb_context_unref(p); }
void XkbDeleter::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void XkbDeleter::operator()(xkb_state* p) const { xkb_state_unref(p); }
void XkbDeleter::operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
void XkbDeleter::operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }

Keyboard::Keyboard() = default;

// A failure is remembered and not tried again, so the result can be null and callers must check
// it.
xkb_context* Keyboard::context() const
{
    if (!context_ && !contextTried_) {
        contextTried_ = true;
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    }
    return context_.get();
}

Keyboard::~Keyboard() { dropKeymapText(); }

// The descriptor is taken over on both paths and closed at once for an empty keymap. True means
// only that the text is kept, not that it will compile. A text still waiting from an earlier call
// is closed unread.
bool Keyboard::setKeymap(int fd, std::uint32_t size)
{
    if (size == 0) {
        close(fd);
        return false;
    }
    dropKeymapText();
    keymapFd_ = fd;
    keymapSize_ = size;
    return true;
}

void Keyboard::dropKeymapText() const
{
    if (keymapFd_ >= 0)
        close(keymapFd_);
    keymapFd_ = -1;
    keymapSize_ = 0;
}

void Keyboard::compile() const
{
    if (keymapFd_ < 0)
        return;
    xkb_context* xkb = context();
    if (!xkb) {
        dropKeymapText();
        return;
    }
    const std::uint32_t size = keymapSize_;
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, keymapFd_, 0);
    // The mapping outlives its descriptor, so the text can be dropped here whether or not mmap
    // worked, and a bad keymap is tried only once. Dropping zeroes keymapSize_, hence the copy in
    // `size`.
    dropKeymapText();
    if (text != MAP_FAILED) {
        // The text ends in a NUL inside `size`, which the parser must not
        // see; a compositor's that does not is read to its size only.
        const char* chars = static_cast<const char*>(text);
        std::unique_ptr<xkb_keymap, XkbDeleter> keymap(xkb_keymap_new_from_buffer(xkb, chars,
            strnlen(chars, size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        munmap(text, size);
        std::unique_ptr<xkb_state, XkbDeleter> state(keymap ? xkb_state_new(keymap.get()) : nullptr);
        // Keymap and state are replaced together, and only when both could be made, so the two
        // members match; otherwise the former pair stays in use.
        if (state) {
            keymap_ = std::move(keymap);
            state_ = std::move(state);
        }
    }
    // The modifiers reported while the text waited, on whichever keymap is
    // in use now.
    if (state_) {
        const Modifiers& m = modifiers_;
        xkb_state_update_mask(state_.get(), m.depressed, m.latched, m.locked, 0, 0, m.group);
    }
}

void Keyboard::setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    modifiers_ = { depressed, latched, locked, group };
    // While a text waits, the masks are only stored: compile applies them once it has settled
    // which keymap is in use.
    if (state_ && keymapFd_ < 0)
        xkb_state_update_mask(state_.get(), depressed, latched, locked, 0, 0, group);
}

HeldModifiers Keyboard::held() const
{
    // With no modifier down, latched or locked none is active in any keymap.
    const Modifiers& m = modifiers_;
    if (!state_ && m.depressed == 0 && m.latched == 0 && m.locked == 0)
        return {};
    compile();
    if (!state_)
        return {};
    auto active = [&](const char* name) {
        // A modifier name the keymap lacks gives -1, which counts as not held.
        return xkb_state_mod_name_is_active(state_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return { active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT) };
}

std::uint32_t Keyboard::keysym(std::uint32_t key) const
{
    compile();
    // The kernel's code for A, 30, is looked up as 38.
    return state_ ? xkb_state_key_get_one_sym(state_.get(), key + kXkbOffset) : XKB_KEY_NoSymbol;
}

bool Keyboard::repeats(std::uint32_t key) const
{
    compile();
    return keymap_ && xkb_keymap_key_repeats(keymap_.get(), key + kXkbOffset);
}

xkb_compose_state* Keyboard::composer()
{
    if (!composeTried_) {
        composeTried_ = true;
        // The table can fail to load; compose_ then stays null, and press types the keymap's plain
        // text.
        composeTable_.reset(
            context() ? xkb_compose_table_new_from_locale(context(), ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS)
                      : nullptr);
        if (composeTable_)
            compose_.reset(xkb_compose_state_new(composeTable_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
    }
    return compose_.get();
}

KeyPress Keyboard::press(std::uint32_t key, bool compose)
{
    KeyPress p;
    compile();
    if (!state_)
        return p;
    p.keysym = keysym(key);
    // xkbcommon ignores modifier keysyms here, so a Shift pressed within a sequence neither
    // advances nor breaks it and goes on to the plain text below.
    if (compose)
        if (xkb_compose_state* c = composer(); c && xkb_compose_state_feed(c, p.keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(c)) {
            case XKB_COMPOSE_COMPOSING:
            case XKB_COMPOSE_CANCELLED:
                // Part of a sequence, or the key that broke one off: no key
                // for the program, as an input method filters it.
                p.swallowed = true;
                if (xkb_compose_state_get_status(c) == XKB_COMPOSE_CANCELLED)
                    xkb_compose_state_reset(c);
                return p;
            case XKB_COMPOSE_COMPOSED: {
                char buffer[64] = {};
                const int n = xkb_compose_state_get_utf8(c, buffer, sizeof buffer);
                // n is the full length without the NUL even when the text did not fit, so 70 is
                // cut to the 63 bytes the buffer holds; a negative n becomes 0.
                p.text.assign(buffer, static_cast<std::size_t>(std::max(0, std::min<int>(n, sizeof buffer - 1))));
                // The sequence's keysym replaces the last key's: a dead acute followed by e gives
                // eacute, not e.
                p.keysym = xkb_compose_state_get_one_sym(c);
                xkb_compose_state_reset(c);
                return p;
            }
            case XKB_COMPOSE_NOTHING:
                break;
            }
        }
    char buffer[64] = {};
    const int n = xkb_state_key_get_utf8(state_.get(), key + kXkbOffset, buffer, sizeof buffer);
    p.text.assign(buffer, static_cast<std::size_t>(std::max(0, std::min<int>(n, sizeof buffer - 1))));
    return p;
}

// Uses compose_ directly, since going through composer would load the table on a mere change of
// focus.
void Keyboard::resetCompose()
{
    if (compose_)
        xkb_compose_state_reset(compose_.get());
}

} // namespace pm::wayland
