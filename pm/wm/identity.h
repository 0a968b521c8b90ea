// What the desktop is told about the program as a whole rather than about one
// window: its icon, decoded once for every surface, and which window a dialog
// belongs to.
#pragma once

#include <memory>
#include <optional>

#include "image.h"
#include "pm/backend.h"

namespace pm {

// The program's icon in the sizes a desktop wants, or nullptr when it has
// none (no SetProgramIcon, or a resource that does not decode).
std::shared_ptr<const ProgramIconImages> ProgramIcon();

// The icon's own size and, when it divides evenly, 16x16 for small task bars.
// `image` is premultiplied as the decoder gives it; the result is straight.
ProgramIconImages IconSizes(const Image& image);

struct Window;
// The top of a top-level window's owner chain: for a dialog its application's
// frame, past any dialogs in between; nullptr for a window owned by none.
const Window* ApplicationFrameOf(const Window& topLevel);

} // namespace pm
