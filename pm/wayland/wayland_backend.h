// The backend for Wayland compositors that offer layer-shell. The folder is
// the only one that sees libwayland and xkbcommon, and it sees of the layer
// only the public headers (pm/include/pm/) and pm/os. The program includes
// wayland_entry.h, whose row loads all of this as a module (wayland_module).
//   wayland_backend    the Backend itself: start reading at OpenBackend, then
//                      waitForEvent, which turns the compositor's events into
//                      the core's
//   wayland_display    the connection, its globals and outputs
//   wayland_layout     the outputs as one screen; a rectangle as an output
//                      and margins
//   wayland_surface    one top-level surface as a layer surface; the input
//                      capture of a drag
//   wayland_buffers    shared-memory buffers; buffer_damage what each lacks
//   tile_layers        a tick's tiles on sub-surfaces, no buffer attached;
//                      tile_atlas the tiles' pels, each kept once
//   wayland_seat       pointer and keyboard; wayland_keyboard xkbcommon;
//                      wayland_keys PM's names; key_repeat a held key
//   wayland_selection  the clipboard and the primary selection
//   wayland_proxy      ownership of the compositor's objects
//
// What layer-shell does not give a client, this backend does without: the
// panels' zones (the work area is the whole output), a place in the
// desktop's task list or window list (nothing there can close the clock;
// every surface's namespace is "zorvik"), and the pointer's position away
// from the program's surfaces (the last place seen over them stands in).
#pragma once

#include <memory>

#include "pm/backend.h"

namespace pm::wayland {

// Connects to $WAYLAND_DISPLAY; nullptr (and nothing printed) when no
// compositor answers there or it offers no layer-shell.
std::unique_ptr<Backend> OpenBackend();

// Whether OpenBackend would succeed: $WAYLAND_DISPLAY connects and the
// compositor offers zwlr_layer_shell_v1. The connection made to find out is
// the one OpenBackend then uses.
bool CanRun();

} // namespace pm::wayland
