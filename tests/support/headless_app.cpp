/*
 * Runs the program against a temporary profile and feeds it test steps from the desktop's idle
 * hook. The constructor points the profile variables at a new folder and resets the program's
 * state; the destructor removes both folder and variables. Each run installs a new desktop, clears
 * the earlier records and enters the program through CountingMain, which notes stack and heap use
 * before RunApp. The environment and the current pointer are process-wide, so only one app should
 * be in use at a time.
 */
#include "support/headless_app.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/app.h"
#include "app/zorvik.h"
#include "clock/timetext.h"

namespace zorvik_test {
namespace {

// Lets CountingMain, a plain function without a context argument, reach the running app; null
// outside run().
HeadlessApp* current = nullptr;

int CountingMain(int argc, char** argv, char** envp);

} // namespace

Step Wait(pm::Millis ms)
{
    return [ms](HeadlessBackend& desktop) { desktop.advance(ms); };
}

HeadlessApp::HeadlessApp(pm::DeviceSize screen)
    : screen_(screen)
{
    // Memory-backed when the machine has it: the soak tests rewrite the
    // profile tens of thousands of times.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zorvik-test-XXXXXX" : "/tmp/zorvik-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern.c_str();
    profile_ = dir_ + "/system.ini";
    setenv("SYSTEM_INI", profile_.c_str(), 1);
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    ResetProgramVariables();
}

HeadlessApp::~HeadlessApp()
{
    // The tracer captures this object and must not outlive it.
    pm::SetTracer(nullptr);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
    unsetenv("SYSTEM_INI");
    unsetenv("USER_INI");
}

int HeadlessApp::run(std::vector<Step> steps)
{
    auto owned = std::make_unique<HeadlessBackend>(screen_, dpi_);
    // Ownership moves to the platform below; this plain pointer keeps the desktop reachable for
    // steps and checks.
    desktop_ = owned.get();
    if (wallClock_)
        desktop_->setWallClock(*wallClock_);
    desktop_->setWorkArea(workArea_);
    desktop_->setMonitors(monitors_);
    desktop_->setFontRendering(fontRendering_);

    std::size_t next = 0;
    bool closing = false;
    desktop_->setIdleHook([this, &steps, &next, &closing](HeadlessBackend& desktop) {
        const auto before = desktop.activity();
        while (next < steps.size()) {
            steps[next++](desktop);
            // A step that caused activity hands control back so the program can respond; one that
            // did not is followed at once by the next. With look, click, look, the first idle call
            // runs two steps, and the second runs the last look and then asks for the close.
            if (desktop.activity() != before)
                return;
        }
        if (!closing) {
            if (auto frame = frameSurface()) {
                // Set before the request so that the close is asked for only once. With no visible
                // frame it stays false, and the next idle call tries again.
                closing = true;
                desktop.requestClose(*frame);
            }
        }
    });
    pm::UseBackend(std::move(owned));

    trace_.clear();
    traceTimes_.clear();
    starts_.clear();
    starts_.reserve(steps.size() + 1); // so that recording does not count as growth
    if (tracing_)
        pm::SetTracer([this](const pm::TraceRecord& r) {
            trace_.push_back(r);
            traceTimes_.push_back(desktop_->now());
        });
    current = this;
    pm::SetProgramIdentity(ProgramNames()); // as the program's entry does first
    char name[] = "zorvik";
    char* argv[] = { name, nullptr };
    char* envp[] = { nullptr };
    const int status = pm::RunMain(&CountingMain, 1, argv, envp, &PrepareProgram);
    current = nullptr;
    pm::SetTracer(nullptr);
    return status;
}

void HeadlessApp::noteStart(std::uintptr_t frame)
{
    // Large blocks that malloc maps separately are missing from uordblks, so hblkhd is added to
    // count them too.
    const auto info = mallinfo2();
    starts_.push_back(Start { frame, info.uordblks + info.hblkhd });
}

std::optional<pm::SurfaceId> HeadlessApp::frameSurface() const
{
    for (const auto& [id, s] : desktop_->surfaces())
        if (s.visible && s.spec.role == pm::SurfaceRole::Frame)
            return id;
    return std::nullopt;
}

pm::DeviceRect HeadlessApp::frameRect() const
{
    const auto id = frameSurface();
    if (!id)
        throw std::runtime_error("the clock has no visible frame");
    return desktop_->surface(*id)->spec.rect;
}

std::string HeadlessApp::profileText() const
{
    // A profile that cannot be opened gives an empty string.
    std::ifstream in(profile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void HeadlessApp::store(const char* key, const void* data, unsigned long length, const char* app)
{
    if (!PrfWriteProfileData(HINI_SYSTEMPROFILE, app, key, data, static_cast<ULONG>(length)))
        throw std::runtime_error(std::string("cannot store ") + key);
}

void HeadlessApp::storeFormat(const std::string& format)
{
    char value[FORMAT_TEXT_SIZE] = {};
    // Copies at most FORMAT_TEXT_SIZE - 1 bytes, so longer text is cut and the last byte stays
    // zero.
    std::memcpy(value, format.data(), std::min<std::size_t>(format.size(), FORMAT_TEXT_SIZE - 1));
    store("SELECTINFO", value, sizeof value);
}

std::optional<std::vector<std::byte>> HeadlessApp::stored(const char* key, const char* app) const
{
    std::vector<std::byte> value(4096);
    // Goes in as the buffer's capacity and comes back as the stored length, to which the vector is
    // then cut.
    ULONG length = static_cast<ULONG>(value.size());
    if (!PrfQueryProfileData(HINI_SYSTEMPROFILE, app, key, value.data(), &length))
        return std::nullopt;
    value.resize(length);
    return value;
}

namespace {

int CountingMain(int argc, char** argv, char** envp)
{
    if (current)
        current->noteStart(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    return RunApp(argc, argv, envp);
}

} // namespace

// Needs the program running, since it uses its client window and current settings; call it from a
// step.
ClockTextSize MeasureClockText()
{
    char text[CLOCK_TEXT_LIMIT];
    const ULONG length = FormatClockText(text, ClockSettings.formatText);
    POINTL box[TXTBOX_COUNT] = {};
    HPS hps = WinGetPS(AppContext.hwndClient);
    GpiQueryTextBox(hps, static_cast<LONG>(length), text, TXTBOX_COUNT, box);
    WinReleasePS(hps);
    // Differences between corners give the size wherever the box lies relative to the text's
    // origin.
    return { box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x, box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y };
}

// Bytes are in the machine's own order: on a little-endian one, x = 1 and y = 2 give 1 0 0 0 2 0 0
// 0.
std::vector<std::byte> PositionBytes(LONG x, LONG y)
{
    std::vector<std::byte> out(8);
    std::memcpy(out.data(), &x, 4);
    std::memcpy(out.data() + 4, &y, 4);
    return out;
}

std::vector<std::byte> LongBytes(LONG value)
{
    std::vector<std::byte> out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

} // namespace zorvik_test
