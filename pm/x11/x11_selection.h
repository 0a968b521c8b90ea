// The clipboard and the primary selection on X: the program owns CLIPBOARD
// or PRIMARY through a window of its own that is never shown, answers other
// clients' requests for UTF8_STRING, STRING and TARGETS, and reads another
// owner's text with a conversion that waits a bounded time for its answer.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "x11_display.h"
#include "x11_surface.h"

namespace pm::x11 {

class Selections {
public:
    explicit Selections(const Connection& c)
        : connection_(c)
    {
    }
    Selections(const Selections&) = delete;
    Selections& operator=(const Selections&) = delete;

    // Takes the selection with this text (UTF-8); `time` is the time of the
    // input that asked for it.
    void own(bool primary, std::string_view utf8, Time time);
    // The selection's text as UTF-8: ours at once, another owner's if it
    // answers within kWait. Other events stay queued meanwhile.
    std::optional<std::string> read(bool primary, Time time);
    // Handles SelectionRequest and SelectionClear for our window; true when
    // the event was one of ours.
    bool handle(const XEvent& ev);

private:
    struct Held {
        bool owned = false;
        std::string text;
        Time since = CurrentTime;
    };
    ::Window window();
    Atom atomOf(bool primary) const;
    Held* heldFor(Atom selection);
    void answer(const XSelectionRequestEvent& request);
    std::optional<std::string> convert(Atom selection, Atom target, Time time, long deadlineMs);
    std::optional<XEvent> waitForNotify(Atom selection, long deadlineMs);

    const Connection& connection_;
    OwnedWindow window_;
    std::array<Held, 2> held_ {}; // [0] CLIPBOARD, [1] PRIMARY
};

} // namespace pm::x11
