// The window record: one window of the tree, as the window manager keeps it,
// and the class it was made from.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pm/backend.h"
#include "pm/builtin.h"
#include "pm/pm.h"

namespace pm {

class Font;

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// The pixels and the native window of one top-level window.
struct TopLevel {
    CairoSurface pixels; // made by MakePixels
    // The image's memory, rows top-down, as the backend reads it and the
    // glyph cells write it without cairo.
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint64_t made = 0;   // when these pixels were made (a serial)
    std::uint64_t serial = 0; // a new one whenever a drawing other than a line's glyphs may have changed them
    bool cairoDrew = false;   // cairo may have drawn since the memory was last read directly
    bool written = false;     // the memory was written behind cairo's back since cairo last drew
    SurfaceId native = 0;     // 0 until the window is first shown
    bool shown = false;
};

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG windowWords = 0;
};

struct Window {
    HWND hwnd = NULLHANDLE;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::string className;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG classStyle = 0; // CS_*: what the platform's own bits say of its class
    ULONG id = 0;
    ULONG frameFlags = 0; // frames only
    LONG x = 0;           // lower-left corner relative to the parent
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    std::string text;
    std::string fontNameSize; // PP_FONTNAMESIZE, empty for the default font
    bool builtin = false;     // the procedure is the platform's own
    // The font last looked up for this window and the PP_FONTNAMESIZE it
    // came from: drawing every second finds it without a lookup.
    mutable std::shared_ptr<Font> font;
    mutable std::string fontFor;
    std::vector<HWND> children; // bottom to top
    std::vector<ULONG> words;
    std::unique_ptr<ControlData> control; // a built-in control's own state
    std::optional<RECTL> invalid;         // window coordinates
    std::unique_ptr<TopLevel> top;        // children of the desktop only
    bool destroying = false;
};

} // namespace pm
