// What WinTrackRect (track.cpp) holds of the desktop while the user drags:
// the outline and the grab (tracking.cpp).
#pragma once

#include <memory>

#include "pm/pm.h"

namespace pm {

// A dashed outline of a rectangle above every window on the desktop, shown
// from the first moveTo until it goes.
class TrackingOutline {
public:
    TrackingOutline(LONG cxBorder, LONG cyBorder);
    ~TrackingOutline();
    TrackingOutline(const TrackingOutline&) = delete;
    TrackingOutline& operator=(const TrackingOutline&) = delete;

    // A rectangle in desktop coordinates.
    void moveTo(const RECTL& rect);

private:
    struct Strips;
    std::unique_ptr<Strips> strips_;
};

// The desktop's pointer and keyboard held for a top-level window while the
// grab lasts.
class PointerGrab {
public:
    explicit PointerGrab(HWND topLevel);
    ~PointerGrab();
    PointerGrab(const PointerGrab&) = delete;
    PointerGrab& operator=(const PointerGrab&) = delete;

    bool held() const { return held_; }
    // Another client took the pointer or the focus away since the grab began.
    bool lost() const;

private:
    bool held_ = false;
    unsigned lostAtStart_ = 0;
};

} // namespace pm
