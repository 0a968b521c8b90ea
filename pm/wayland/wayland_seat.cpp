/*
 * Receives the callbacks of wl_pointer and wl_keyboard and posts core events through the SeatHost.
 * The static handlers unpack libwayland's arguments and forward them to the Seat whose address was
 * given as listener data, so a Seat must stay alive and in place while its devices exist. Pointer
 * calls meet in pointerEvent, key presses, releases and repeats in keyEvent; both ask the host
 * which surface has the focus and post nothing when it answers id 0. The keyboard's focus also
 * gates the modifiers that pointer events report.
 */
#include "wayland_seat.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cmath>

namespace pm::wayland {
namespace {

Seat& SeatOf(void* data) { return *static_cast<Seat*>(data); }

void OnPointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* s, wl_fixed_t x, wl_fixed_t y)
{
    SeatOf(data).pointerEnter(serial, s, x, y);
}
void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* s) { SeatOf(data).pointerLeave(s); }
void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    SeatOf(data).pointerMotion(x, y);
}
void OnPointerButton(
    void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    SeatOf(data).pointerButton(serial, button, state);
}
// libwayland aborts on an event whose listener slot is null, so events without use here still need
// an empty handler. The table below stops at axis_discrete: a seat bound at a version with later
// pointer events needs further entries.
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) { }
void OnFrame(void*, wl_pointer*) { }
void OnAxisSource(void*, wl_pointer*, std::uint32_t) { }
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) { }
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) { }
const wl_pointer_listener pointerListener { OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton, OnAxis,
    OnFrame, OnAxisSource, OnAxisStop, OnAxisDiscrete };

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    SeatOf(data).keymap(format, fd, size);
}
void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* s, wl_array* keys)
{
    // The array's size is in bytes: 12 bytes are three key codes.
    SeatOf(data).keyboardEnter(
        serial, s, static_cast<const std::uint32_t*>(keys->data), keys->size / sizeof(std::uint32_t));
}
void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* s) { SeatOf(data).keyboardLeave(s); }
void OnKey(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    SeatOf(data).key(serial, key, state);
}
void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
    std::uint32_t locked, std::uint32_t group)
{
    SeatOf(data).modifiers(depressed, latched, locked, group);
}
void OnRepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay)
{
    SeatOf(data).repeatInfo(rate, delay);
}
const wl_keyboard_listener keyboardListener { OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
    OnRepeatInfo };

} // namespace

Seat::Seat(wl_seat* seat, SeatHost& host)
    : seat_(seat)
    , host_(host)
{
}

Seat::~Seat() = default;

void Seat::capabilities(std::uint32_t caps)
{
    // A compositor with no devices yet (a headless one) gives them later.
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_.reset(wl_seat_get_pointer(seat_));
        wl_pointer_add_listener(pointer_.get(), &pointerListener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
        pointer_.reset();
        // No leave comes from a released device, so the focus and the button count are cleared by
        // hand; a button left counted would keep buttonHeld true.
        pointerFocus_ = nullptr;
        buttonsHeld_ = 0;
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_proxy_) {
        keyboard_proxy_.reset(wl_seat_get_keyboard(seat_));
        wl_keyboard_add_listener(keyboard_proxy_.get(), &keyboardListener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_proxy_) {
        keyboard_proxy_.reset();
        // As with the pointer, no leave will come; the repeat would otherwise run on for a key
        // whose release cannot arrive.
        keyboardFocus_ = nullptr;
        repeat_.suspend();
    }
}

void Seat::pointerEnter(std::uint32_t serial, wl_surface* s, std::int32_t x, std::int32_t y)
{
    lastSerial_ = serial;
    pointerFocus_ = s;
    // Enter carries a position and no motion need follow it, so it is reported as a Motion at
    // once. The focus is set first because pointerEvent looks it up.
    pointerMotion(x, y);
}

void Seat::pointerLeave(wl_surface* s)
{
    // A surface the program destroyed comes as a null one.
    if (!s || pointerFocus_ == s)
        pointerFocus_ = nullptr;
}

void Seat::pointerMotion(std::int32_t x, std::int32_t y)
{
    // Kept in fixed point because button events carry no position and are reported at the last
    // one.
    pointerX_ = x;
    pointerY_ = y;
    pointerEvent(EventKind::Motion, 0);
}

void Seat::pointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state)
{
    lastSerial_ = serial;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Counted before the button is looked up, so buttons PM has no number for are held too. The
    // floor of 0 covers a release whose press was not seen here.
    buttonsHeld_ = std::max(0, buttonsHeld_ + (down ? 1 : -1));
    if (const int pm = PmButtonFor(button))
        pointerEvent(down ? EventKind::ButtonDown : EventKind::ButtonUp, pm);
}

void Seat::pointerEvent(EventKind kind, int button)
{
    const InputTarget t = host_.locate(pointerFocus_);
    if (t.id == 0)
        return;
    // Surface-local logical units to device pixels, rounded down as X
    // reports whole pixels.
    const int s = host_.scale();
    // Scaling comes before rounding so that half units survive: 10.5 at scale 2 gives 21. With the
    // wl_surface at 100 and the core's surface at 90, the root position is 121 and the position in
    // the surface 31.
    const DevicePoint local { static_cast<int>(std::floor(wl_fixed_to_double(pointerX_) * s)),
        static_cast<int>(std::floor(wl_fixed_to_double(pointerY_) * s)) };
    Event e;
    e.kind = kind;
    e.surface = t.id;
    e.button = button;
    e.rootPosition = { t.origin.x + local.x, t.origin.y + local.y };
    pointerRoot_ = e.rootPosition;
    e.position = { e.rootPosition.x - t.surfaceOrigin.x, e.rootPosition.y - t.surfaceOrigin.y };
    // The compositor sends modifier state to the client with the keyboard focus; without it the
    // last state may be stale, so none is reported.
    const HeldModifiers held = keyboardFocus_ ? keyboard_.held() : HeldModifiers {};
    e.modifiers = ModifiersFor(held, 0, false);
    e.time = host_.now();
    host_.post(std::move(e));
}

void Seat::keymap(std::uint32_t format, int fd, std::uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        // The descriptor belongs to the client once the event arrives, so one in a format that is
        // not used still has to be closed.
        close(fd);
        return;
    }
    keyboard_.setKeymap(fd, size);
}

void Seat::keyboardEnter(std::uint32_t serial, wl_surface* s, const std::uint32_t* keys, std::size_t count)
{
    lastSerial_ = serial;
    keyboardFocus_ = s;
    keyboard_.resetCompose();
    // A held key's repeats go on into the surface its press opened.
    bool held = false;
    for (std::size_t i = 0; i < count; ++i)
        held = held || repeat_.holds(keys[i]);
    repeat_.resume(held, host_.now());
}

void Seat::keyboardLeave(wl_surface* s)
{
    // A null surface is one already destroyed and ends the focus too; a leave for another surface
    // must not stop the repeat.
    if (s && keyboardFocus_ != s)
        return;
    keyboardFocus_ = nullptr;
    repeat_.suspend();
}

void Seat::key(std::uint32_t serial, std::uint32_t key, std::uint32_t state)
{
    const bool up = state == WL_KEYBOARD_KEY_STATE_RELEASED;
    if (!up) {
        lastSerial_ = serial;
        repeat_.press(key, keyboard_.repeats(key), host_.now());
    } else {
        repeat_.release(key);
    }
    keyEvent(key, up, false);
}

void Seat::repeatDue(Millis now)
{
    // A repeat goes through keyEvent like a press, so its text is worked out anew with the
    // modifiers of that moment.
    if (const auto key = repeat_.due(now))
        keyEvent(*key, false, true);
}

void Seat::keyEvent(std::uint32_t key, bool up, bool repeat)
{
    if (!keyboard_.ready())
        return;
    const InputTarget t = host_.locate(keyboardFocus_);
    if (t.id == 0)
        return;
    const HeldModifiers held = keyboard_.held();
    Event e;
    e.kind = EventKind::Key;
    e.surface = t.id;
    e.keyUp = up;
    e.repeat = repeat;
    std::uint32_t keysym = keyboard_.keysym(key);
    if (!up) {
        // Text comes with the press only; the release names the key.
        const KeyPress press = keyboard_.press(key, t.takesText);
        if (press.swallowed)
            return;
        keysym = press.keysym;
        e.text = PrintableText(press.text);
    }
    e.virtualKey = VirtualKeyFor(keysym);
    // Ctrl with a letter types a control character, which PM reports as the
    // letter with KC_CTRL.
    if (!up && e.text.empty() && e.virtualKey == 0 && held.ctrl)
        e.text = PrintableText(KeysymToUtf8(keysym));
    e.modifiers = ModifiersFor(held, keysym, up);
    e.time = host_.now();
    if (e.virtualKey == 0 && e.text.empty())
        return; // nothing PM has a name for
    host_.post(std::move(e));
}

void Seat::modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    keyboard_.setModifiers(depressed, latched, locked, group);
}

void Seat::repeatInfo(std::int32_t rate, std::int32_t delay) { repeat_.setRate(rate, delay); }

} // namespace pm::wayland
