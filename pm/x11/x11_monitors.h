// The monitors as the X server knows them: RandR 1.5's monitors, or
// Xinerama's screens where those name more (a server that joins several
// screens with Xinerama gives RandR only the first), or none, and then the
// backend counts the whole screen as one. The answer is kept until RandR
// says that the screen changed.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "pm/backend.h"

namespace pm::x11 {

class Connection;

// The list to use from what each source says (rectangles with the primary
// flag; empty: the source has nothing): RandR's, unless Xinerama names more
// heads. One monitor is primary: the first that says so, else the first.
std::vector<Monitor> ChooseMonitors(std::vector<Monitor> randr, std::vector<Monitor> xinerama);

class MonitorWatch {
public:
    explicit MonitorWatch(Connection& c);

    // The monitors' rectangles and the primary one; empty when the server
    // names none. The work areas are left for the caller.
    const std::vector<Monitor>& monitors();
    // Whether the event is RandR's news of a change; the next question then
    // asks the server again.
    bool handle(XEvent& ev);
    // The screen changed in a way RandR did not say (its size): ask again.
    void forget() { known_.reset(); }

private:
    std::vector<Monitor> fromRandr();
    std::vector<Monitor> fromXinerama();

    Connection& connection_;
    bool randr_ = false; // RandR 1.5 answers
    int randrEventBase_ = 0;
    std::optional<std::vector<Monitor>> known_;
};

} // namespace pm::x11
