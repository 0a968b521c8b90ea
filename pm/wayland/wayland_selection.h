// The clipboard (wl_data_device) and the primary selection (the
// primary-selection protocol): the program owns one with a data source that
// sends its text to whoever pastes, and reads another owner's text through a
// pipe, waiting a bounded time for it. Text the program owns itself is
// answered from memory: reading it through the compositor would wait on
// this very process, which is not reading while it waits.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wayland_display.h"
#include "wayland_seat.h"

namespace pm::wayland {

// The most of another owner's text that is read, and how long for: a paste
// of more is cut by the field anyway, and an owner that does not answer
// must not hang the clock.
inline constexpr std::size_t kMaxSelectionBytes = 1 << 20;
inline constexpr int kSelectionWaitMs = 300;

// The text types offered and asked for, best first.
std::vector<std::string_view> TextMimeTypes();
// The offered type to ask for; empty when none is text.
std::string ChooseTextMime(const std::vector<std::string>& offered);
// Reads what the owner writes to `fd` until it closes it, until `limit`
// bytes or until `waitMs` have gone by; nullopt when nothing came in time.
std::optional<std::string> ReadAll(int fd, std::size_t limit, int waitMs);
// Writes all of `text` to `fd` unless the reader goes away or stops reading
// for `waitMs`; a reader that went away raises no SIGPIPE.
void WriteAll(int fd, std::string_view text, int waitMs);

class Selections {
public:
    Selections(Display& display, const Seat& seat);
    ~Selections();
    Selections(const Selections&) = delete;
    Selections& operator=(const Selections&) = delete;

    void own(bool primary, std::string_view utf8);
    std::optional<std::string> read(bool primary);

    // What a kind of selection knows; the listeners reach it through these.
    struct Kind;
    Kind& kind(bool primary) { return *kinds_[primary ? 1 : 0]; }

private:
    Display& display_;
    const Seat& seat_;
    std::array<std::unique_ptr<Kind>, 2> kinds_; // [0] clipboard, [1] primary
};

} // namespace pm::wayland
