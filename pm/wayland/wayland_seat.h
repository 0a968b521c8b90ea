// The seat's pointer and keyboard, turned into the core's events. Which of
// the program's surfaces an event belongs to, and where that surface stands,
// the backend says (SeatHost): the seat only knows the compositor's objects.
// A layer-shell client learns the pointer's place only over its own
// surfaces: the last place seen there stands for the pointer's position.
#pragma once

#include <cstdint>
#include <optional>

#include "key_repeat.h"
#include "pm/backend.h"
#include "wayland_keyboard.h"
#include "wayland_proxy.h"

namespace pm::wayland {

// A surface of the program as input sees it.
struct InputTarget {
    SurfaceId id = 0;   // 0: none of the core's
    DevicePoint origin; // the top-left corner on the screen of the wl_surface that had the event
    DevicePoint surfaceOrigin; // and of the core's surface that the event goes to
    bool takesText = false;
};

class SeatHost {
public:
    virtual ~SeatHost() = default;
    virtual InputTarget locate(const wl_surface* surface) const = 0;
    virtual int scale() const = 0;
    virtual void post(Event e) = 0;
    virtual Millis now() const = 0;
};

class Seat {
public:
    Seat(wl_seat* seat, SeatHost& host);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    wl_seat* get() const { return seat_; }
    // The serial of the latest press or focus, which a selection request
    // names as the input that asked for it.
    std::uint32_t lastSerial() const { return lastSerial_; }
    DevicePoint pointerPosition() const { return pointerRoot_; }
    const wl_surface* keyboardFocus() const { return keyboardFocus_; }
    const wl_surface* pointerFocus() const { return pointerFocus_; }
    bool buttonHeld() const { return buttonsHeld_ > 0; }
    const Keyboard& keyboard() const { return keyboard_; }

    // The next key repeat's deadline, and its event once it is due.
    std::optional<Millis> repeatDeadline() const { return repeat_.deadline(); }
    [[gnu::hot]] void repeatDue(Millis now);

    // Listener entry points.
    void capabilities(std::uint32_t caps);
    void pointerEnter(std::uint32_t serial, wl_surface* s, std::int32_t x, std::int32_t y);
    void pointerLeave(wl_surface* s);
    void pointerMotion(std::int32_t x, std::int32_t y);
    void pointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void keyboardEnter(std::uint32_t serial, wl_surface* s, const std::uint32_t* keys, std::size_t count);
    void keyboardLeave(wl_surface* s);
    void key(std::uint32_t serial, std::uint32_t key, std::uint32_t state);
    void modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    void repeatInfo(std::int32_t rate, std::int32_t delay);

private:
    void pointerEvent(EventKind kind, int button);
    void keyEvent(std::uint32_t key, bool up, bool repeat);

    wl_seat* seat_;
    SeatHost& host_;
    Proxy<wl_pointer> pointer_;
    Proxy<wl_keyboard> keyboard_proxy_;
    Keyboard keyboard_;
    KeyRepeat repeat_;
    std::uint32_t lastSerial_ = 0;
    wl_surface* pointerFocus_ = nullptr;
    std::int32_t pointerX_ = 0; // wl_fixed_t, surface-local
    std::int32_t pointerY_ = 0;
    DevicePoint pointerRoot_;
    int buttonsHeld_ = 0;
    wl_surface* keyboardFocus_ = nullptr;
};

} // namespace pm::wayland
