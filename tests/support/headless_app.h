// Runs the real program in-process on the headless desktop.
//
// Each HeadlessApp has a private system profile and puts the program's
// process-wide variables back to their start values, so every test sees a
// first start. run() starts the program through the same entry as the
// executable; whenever the program waits, the next step runs. When the steps
// are used up the desktop asks the clock to close, as a window list would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/runtime.h"

namespace zorvik_test {

using pm::headless::HeadlessBackend;
using Step = std::function<void(HeadlessBackend&)>;

// A step that lets `ms` of virtual time pass.
Step Wait(pm::Millis ms);

class HeadlessApp {
public:
    explicit HeadlessApp(pm::DeviceSize screen = { 1024, 768 });
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // Runs the program until it ends; returns its exit status.
    int run(std::vector<Step> steps);

    // Starts every later run at this local wall-clock reading.
    void setWallClock(const DATETIME& start) { wallClock_ = start; }
    // Every later run's desktop announces this work area (device pixels,
    // top-down); nullopt: no panels.
    void setWorkArea(std::optional<pm::DeviceRect> area) { workArea_ = area; }
    // Every later run's desktop has these monitors (none: the screen as one).
    void setMonitors(std::vector<pm::Monitor> monitors) { monitors_ = std::move(monitors); }
    // Gives every later run's desktop these text settings.
    void setFontRendering(const pm::FontRendering& r) { fontRendering_ = r; }
    // Every later run's desktop has this many dots per inch (96 unless set).
    void setDpi(double dpi) { dpi_ = dpi; }
    // Records every platform call and delivered message of the next runs.
    void trace(bool on) { tracing_ = on; }
    const std::vector<pm::TraceRecord>& traceRecords() const { return trace_; }
    // The virtual time of each trace record.
    const std::vector<pm::Millis>& traceTimes() const { return traceTimes_; }

    // The desktop of the current (or last) run.
    HeadlessBackend& desktop() { return *desktop_; }
    // The clock's surface on the desktop: the visible frame.
    std::optional<pm::SurfaceId> frameSurface() const;
    // The frame's device rectangle (top-down) on the headless screen.
    pm::DeviceRect frameRect() const;

    const std::string& profilePath() const { return profile_; }
    std::string profileText() const;
    void store(const char* key, const void* data, unsigned long length, const char* app = "Zorvik");
    // Stores the display format as the program saves it: the whole field,
    // zeros behind the text.
    void storeFormat(const std::string& format);
    std::optional<std::vector<std::byte>> stored(const char* key, const char* app = "Zorvik") const;

    // Every entry into the program's main function: where its stack frame
    // stood and how much heap was in use at that moment.
    struct Start {
        std::uintptr_t frame;
        std::size_t heapInUse;
    };
    const std::vector<Start>& starts() const { return starts_; }
    void noteStart(std::uintptr_t frame);

private:
    std::string dir_;
    std::string profile_;
    pm::DeviceSize screen_;
    std::optional<DATETIME> wallClock_;
    std::optional<pm::DeviceRect> workArea_;
    std::vector<pm::Monitor> monitors_;
    pm::FontRendering fontRendering_;
    double dpi_ = 96;
    bool tracing_ = false;
    std::vector<pm::TraceRecord> trace_;
    std::vector<pm::Millis> traceTimes_;
    HeadlessBackend* desktop_ = nullptr; // owned by the platform once installed
    std::vector<Start> starts_;
};

// The text box that the running clock's own presentation space gives for the
// text it would draw now, in pels.
struct ClockTextSize {
    LONG width = 0;
    LONG height = 0;
};
ClockTextSize MeasureClockText();

// The profile's bytes of a position (x, then y) and of one 32-bit value, as
// stored() gives them back.
std::vector<std::byte> PositionBytes(LONG x, LONG y);
std::vector<std::byte> LongBytes(LONG value);

} // namespace zorvik_test
