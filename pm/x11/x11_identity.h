// What the window manager and a session manager learn about the process as a
// whole: its client leader (the unmapped window that stands for the process,
// with the command that restarts it) and its icon, made once per connection
// and named by every managed surface.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pm/backend.h"
#include "x11_display.h"
#include "x11_surface.h"

namespace pm::x11 {

std::string HostName();
// WM_CLASS, WM_CLIENT_MACHINE and _NET_WM_PID: the same on every window of ours.
void SetProcessProperties(const Connection& c, ::Window w);

class ClientLeader {
public:
    // `command` is the process's argv, for WM_COMMAND.
    ClientLeader(const Connection& c, std::span<const std::string> command);
    ::Window window() const { return window_.get(); }

private:
    OwnedWindow window_;
};

// _NET_WM_ICON's contents: for each picture its width, its height and its
// straight ARGB pixels, one to a long.
std::vector<long> NetWmIconData(const ProgramIconImages& images);

// The icon as ICCCM's WM_HINTS takes it: a pixmap of the screen's depth and a
// one-bit mask, from the largest picture. No pixmaps on a screen whose
// default visual is not TrueColor; the EWMH property still carries the icon.
class IconPixmaps {
public:
    IconPixmaps(const Connection& c, std::shared_ptr<const ProgramIconImages> images);
    const ProgramIconImages* images() const { return images_.get(); }
    std::span<const long> netWmIcon() const { return netWmIcon_; }
    Pixmap pixmap() const { return pixmap_.get(); }
    Pixmap mask() const { return mask_.get(); }

private:
    std::shared_ptr<const ProgramIconImages> images_;
    std::vector<long> netWmIcon_;
    OwnedPixmap pixmap_;
    OwnedPixmap mask_;
};

} // namespace pm::x11
