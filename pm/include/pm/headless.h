// The headless desktop: a virtual screen that keeps every surface's pixels,
// owns virtual time (so timers fire only when a test lets time pass and no
// test sleeps), takes injected mouse and keyboard input and writes PNG
// screenshots. It is a real backend: the whole program runs on it unchanged.
//
// When the program has nothing to do it asks its idle hook what happens next;
// a test drives the program from that hook.
//
// The code is pm/headless/headless_backend.cpp, a library of its own that
// sees only the public headers; start reading at HeadlessBackend below and
// then at its waitForEvent, where virtual time passes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pm/backend.h"

namespace pm::headless {

struct SurfaceState {
    SurfaceSpec spec;
    bool visible = false;
    std::vector<std::uint32_t> pixels; // ARGB, rows top-down, spec.rect size
    int presents = 0;
    long presentedPels = 0; // the damage's area, summed over the presents
};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(DeviceSize screen = { 1024, 768 }, double dpi = 96);

    // ---- Backend
    DeviceSize screenSize() const override { return screen_; }
    DeviceRect workArea() const override { return workArea_.value_or(DeviceRect { 0, 0, screen_.width, screen_.height }); }
    std::vector<Monitor> monitors() const override
    {
        return monitors_.empty() ? Backend::monitors() : WithWorkArea(monitors_, workArea());
    }
    double dpi() const override { return dpi_; }
    FontRendering fontRendering() const override { return fontRendering_; }
    SurfaceId createSurface(const SurfaceSpec& spec) override;
    void destroySurface(SurfaceId id) override;
    void setSurfaceRect(SurfaceId id, DeviceRect rect) override;
    void setSurfaceTitle(SurfaceId id, std::string_view title) override;
    void showSurface(SurfaceId id, bool visible) override;
    void raiseSurface(SurfaceId id) override;
    void present(SurfaceId id, const PixelView& pixels, DeviceRect damage) override;
    bool showsTiles() const override { return true; }
    void presentTile(SurfaceId id, const PixelView& tile, DevicePoint at) override;
    bool grabInput(SurfaceId id) override;
    void releaseInput() override;
    DevicePoint pointerPosition() const override { return pointer_; }
    std::optional<Event> nextEvent() override;
    void waitForEvent(std::optional<Millis> deadline) override;
    Millis now() const override { return now_; }
    Millis wallOffset() const override { return wallEpoch_; }
    std::optional<DATETIME> wallClock() const override;
    // An in-memory clipboard and primary selection; a test sets and reads
    // them through these same calls, as another program would.
    void setClipboardText(std::string_view utf8, bool primary) override;
    std::optional<std::string> clipboardText(bool primary) override;

    // ---- what a test does
    // Called whenever the program waits; it injects input, lets time pass or
    // looks at the screen. A hook that neither injects input nor lets time
    // pass nor pokes ends the run with a std::runtime_error (the program
    // would wait for ever).
    using IdleHook = std::function<void(HeadlessBackend&)>;
    void setIdleHook(IdleHook hook) { idle_ = std::move(hook); }

    // The test changed something that the desktop cannot see (it posted a
    // message, changed the program's state): the program goes on at once.
    void poke() { ++activity_; }
    // Lets `ms` of virtual time pass while the program runs: it wakes at every
    // timer deadline on the way.
    void advance(Millis ms)
    {
        budget_ += ms;
        ++activity_;
    }
    // The wall clock's reading at virtual time 0 (local time, as the system
    // clock would give it, hundredths included: they set where in its second
    // the wall clock stands when the program starts).
    void setWallClock(const DATETIME& start);
    // The wall clock jumps by `ms` (negative: back) while virtual time goes
    // on unchanged, as when NTP steps the clock or the machine resumes.
    void stepWallClock(Millis ms)
    {
        wallEpoch_ += ms;
        ++activity_;
    }
    // What the desktop announces as left to windows by its panels, as any
    // rectangle a desktop might send (in device pixels, top-down); nullopt:
    // no panels, the whole screen.
    void setWorkArea(std::optional<DeviceRect> area) { workArea_ = area; }
    // The monitors' rectangles and which is primary (their work areas are
    // the desktop's cut to each, as on X); none: the whole screen as one.
    // A change shows at the next question, as a monitor plugged in or out.
    void setMonitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    // The desktop's text settings, as X resources would give them; fonts
    // opened from now on follow them.
    void setFontRendering(const FontRendering& r) { fontRendering_ = r; }

    void movePointer(DevicePoint screenPoint);
    // Press and release at a screen point, into the topmost surface under it,
    // with the keys (KC_SHIFT, KC_CTRL, KC_ALT) held meanwhile.
    void pressButton(int button, DevicePoint screenPoint, USHORT modifiers = 0);
    void releaseButton(int button, DevicePoint screenPoint, USHORT modifiers = 0);
    void click(int button, DevicePoint screenPoint, USHORT modifiers = 0);
    void key(USHORT virtualKey, std::string text = {}, USHORT modifiers = 0);
    // A key held down: its press, the presses that the keyboard's auto-repeat
    // adds while it stays down (marked as repeats), and its release.
    void pressKey(USHORT virtualKey, std::string text = {}, USHORT modifiers = 0);
    void repeatKey(USHORT virtualKey, std::string text = {}, USHORT modifiers = 0);
    void releaseKey(USHORT virtualKey, USHORT modifiers = 0);
    void typeText(const std::string& utf8);
    void requestClose(SurfaceId id);
    void quit();
    void loseGrab();
    // The display goes away under the program, as an X server that ends: a
    // grab is lost, the program hears that the session ends, and from then
    // on nothing more comes from the desktop (no input, no close request).
    void disconnect();
    bool disconnected() const { return disconnected_; }
    // A window manager moves a surface to a top-left corner on the screen.
    void moveSurface(SurfaceId id, DevicePoint topLeft);
    // The desktop lost the surface's pixels (a window without backing store
    // covered it): they are wiped and the program is asked to show them again.
    void damage(SurfaceId id);

    // ---- what a test looks at
    const std::map<SurfaceId, SurfaceState>& surfaces() const { return surfaces_; }
    const SurfaceState* surface(SurfaceId id) const;
    // Visible surfaces, bottom to top.
    std::vector<SurfaceId> stacking() const { return stacking_; }
    std::optional<SurfaceId> grabbed() const { return grab_; }
    // The screen as the user sees it: a desktop background with the visible
    // surfaces on top, as ARGB rows top-down.
    std::vector<std::uint32_t> composite() const;
    std::uint32_t pixelAt(int x, int y) const;
    bool writePng(const std::string& path) const;
    int wakeUps() const { return wakeUps_; }
    // Grows whenever a test injects input or lets time pass.
    std::uint64_t activity() const { return activity_; }

private:
    // The pels `part` of `from` onto a surface, the part's corner at `at`.
    void show(SurfaceId id, const PixelView& from, DeviceRect part, DevicePoint at);
    void inject(Event e);
    void keyEvent(USHORT virtualKey, std::string text, USHORT modifiers, bool up, bool repeat);
    void pointerEvent(EventKind kind, int button, DevicePoint p, USHORT modifiers = 0);
    std::optional<SurfaceId> surfaceAt(DevicePoint p) const;

    DeviceSize screen_;
    double dpi_;
    FontRendering fontRendering_;
    Millis now_ = 0;
    Millis budget_ = 0;
    Millis wallEpoch_ = 0; // the wall clock (UTC ms since 1970) at virtual time 0
    SHORT timezone_ = 0;   // minutes west of UTC
    std::optional<DeviceRect> workArea_;
    std::vector<Monitor> monitors_;
    DevicePoint pointer_ {};
    std::map<SurfaceId, SurfaceState> surfaces_;
    std::vector<SurfaceId> stacking_;
    std::deque<Event> events_;
    std::optional<SurfaceId> grab_;
    std::optional<SurfaceId> pressedOn_; // the surface a held button went down on
    SurfaceId nextId_ = 1;
    IdleHook idle_;
    int wakeUps_ = 0;
    std::uint64_t activity_ = 0;
    std::optional<std::string> clipboard_[2]; // [0] the clipboard, [1] the primary selection
    bool disconnected_ = false;
};

} // namespace pm::headless
