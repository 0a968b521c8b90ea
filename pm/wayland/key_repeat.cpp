/*
 * Keeps one key and the time of its next repeat. A press arms it, the owner sleeps until
 * deadline() and then calls due(), which hands out the key and moves the time on.
 */
#include "key_repeat.h"

#include <algorithm>

namespace pm::wayland {

// 25 a second gives 40 ms; rates above 1000 would divide to 0 and are held at 1 ms.
void KeyRepeat::setRate(std::int32_t rate, std::int32_t delay)
{
    enabled_ = rate > 0;
    if (enabled_)
        intervalMs_ = std::max<std::int32_t>(1, 1000 / rate);
    delayMs_ = std::max<std::int32_t>(0, delay);
    if (!enabled_)
        key_.reset();
}

void KeyRepeat::press(std::uint32_t key, bool repeats, Millis now)
{
    // A new key ends the repeat of the one before, whether or not it repeats
    // itself, as a keyboard does.
    key_.reset();
    suspended_ = false;
    if (!repeats || !enabled_)
        return;
    key_ = key;
    next_ = now + delayMs_;
}

void KeyRepeat::release(std::uint32_t key)
{
    if (key_ == key)
        key_.reset();
}

void KeyRepeat::suspend() { suspended_ = true; }

void KeyRepeat::resume(bool held, Millis now)
{
    if (!suspended_)
        return;
    suspended_ = false;
    if (!held)
        key_.reset();
    else
        next_ = std::max(next_, now);
}

std::optional<Millis> KeyRepeat::deadline() const
{
    if (!key_ || suspended_)
        return std::nullopt;
    return next_;
}

std::optional<std::uint32_t> KeyRepeat::due(Millis now)
{
    if (!key_ || suspended_ || now < next_)
        return std::nullopt;
    next_ += intervalMs_;
    // With next_ at 600 and 40 ms between repeats, a call at 700 finds 640 already past and sets
    // 740.
    if (next_ <= now)
        next_ = now + intervalMs_;
    return key_;
}

} // namespace pm::wayland
