// A held key's repeats. A Wayland compositor sends a key's press and release
// only, with the keyboard's repeat rate and delay: the client repeats the key
// itself. The last key pressed that repeats (not a modifier) repeats until
// it comes up, first after the delay and then at the rate. While the keyboard
// is on a surface of another client the repeat waits; it goes on when the
// focus comes back with the key still down, as a held key's repeats go on
// into the dialog its press opened. Time is handed in, so tests set it.
#pragma once

#include <cstdint>
#include <optional>

#include "pm/backend.h"

namespace pm::wayland {

class KeyRepeat {
public:
    // Repeats a second (0: none) and the delay before the first, in ms, as
    // wl_keyboard.repeat_info gives them.
    void setRate(std::int32_t rate, std::int32_t delay);
    // A press: `repeats` says whether the keymap lets the key repeat.
    void press(std::uint32_t key, bool repeats, Millis now);
    void release(std::uint32_t key);
    // The keyboard went to another client; it came back, with `held` down.
    // Whether `key` is the one repeating (or waiting to go on).
    bool holds(std::uint32_t key) const { return key_ == key; }
    void suspend();
    void resume(bool held, Millis now);
    // When the next repeat is due; nothing while none is.
    [[gnu::hot]] std::optional<Millis> deadline() const;
    // The key to repeat now, if one is due: one repeat a call, and a repeat
    // missed while the process was busy is not made up.
    [[gnu::hot]] std::optional<std::uint32_t> due(Millis now);

private:
    std::int32_t intervalMs_ = 40; // 25 a second
    std::int32_t delayMs_ = 600;
    bool enabled_ = true;
    std::optional<std::uint32_t> key_;
    Millis next_ = 0;
    bool suspended_ = false;
};

} // namespace pm::wayland
