// The one connection to the X server and what lives as long as it: the error
// handlers, the atoms, the answers about the screen, and the knowledge that the
// server has gone away. Once it has, nothing else may talk to the server.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pm/backend.h"

namespace pm::x11 {

enum class AtomId {
    WmProtocols,
    WmDeleteWindow,
    Utf8String,
    NetWmName,
    NetWmIconName,
    NetWmPid,
    NetWmWindowType,
    NetWmWindowTypeNormal,
    NetWmWindowTypeDialog,
    NetWmWindowTypeDnd,
    NetWmState,
    NetWmStateSkipTaskbar,
    NetActiveWindow,
    NetSupportingWmCheck,
    NetWorkarea,
    NetCurrentDesktop,
    MotifWmHints,
    WmClientLeader,
    NetWmIcon,
    Clipboard,
    Targets,
    Incr,
    SelectionProperty,
    Count,
};

class Connection {
public:
    // nullptr when no display can be opened.
    static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Valid while alive(); every caller checks alive() first.
    Display* display() const { return display_.get(); }
    bool alive() const { return !dead_; }
    int screen() const { return screen_; }
    ::Window root() const { return root_; }
    Atom atom(AtomId id) const { return atoms_[static_cast<std::size_t>(id)]; }

    // The root window's size, as last heard from the server.
    int width() const { return width_; }
    int height() const { return height_; }
    void setScreenSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    double dpi() const { return dpi_; }
    // Xft's resources as they were when the connection opened.
    const FontRendering& fontRendering() const { return fontRendering_; }

    // MIT-SHM as far as it is known to work; a failed attach turns it off.
    bool shmUsable() const { return shmUsable_ && alive(); }
    void disableShm() { shmUsable_ = false; }
    // The event type of a finished shared memory put; -1 without shared memory.
    int shmCompletionEvent() const { return shmCompletion_; }

    // Whether an EWMH window manager runs now (it may come and go).
    bool windowManagerRunning() const;


    // A format-32 property of the given type: one value, or up to maxValues.
    std::optional<std::uint32_t> cardinalProperty(::Window w, Atom property, Atom type) const;
    std::optional<std::vector<std::uint32_t>> cardinalProperties(
        ::Window w, Atom property, Atom type, long maxValues) const;
    void setProperty(::Window w, Atom property, Atom type, std::span<const long> values) const;
    void setProperty(::Window w, Atom property, Atom type, std::string_view bytes) const;

private:
    Connection() = default;
    friend class ErrorTrap;
    static void onConnectionLost(Display*, void* self);
    void readResources();

    struct Closer {
        void operator()(Display* d) const;
    };
    std::unique_ptr<Display, Closer> display_;
    bool dead_ = false;
    bool shmUsable_ = false;
    int shmCompletion_ = -1;
    int screen_ = 0;
    ::Window root_ = None;
    int width_ = 0;
    int height_ = 0;
    double dpi_ = 96.0;
    FontRendering fontRendering_;
    std::array<Atom, static_cast<std::size_t>(AtomId::Count)> atoms_ {};
};

// Watches the requests sent while it lives: failed() waits until the server
// has answered them and tells whether any caused an error. Errors outside a
// trap are ignored.
class ErrorTrap {
public:
    explicit ErrorTrap(const Connection& c);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed();

private:
    const Connection& connection_;
    bool synced_ = false;
};

} // namespace pm::x11
