// The sixteen colours of the Colours dialog's two value sets, cell by cell.
// Row 2 holds the dark shade of the colour above it in columns 1 to 6.
#include "resources/resources.h"

namespace {

//  row column colour
constexpr PALETTECELL palette[] = {
    { 1, 1, CLR_BLUE },
    { 1, 2, CLR_RED },
    { 1, 3, CLR_PINK },
    { 1, 4, CLR_GREEN },
    { 1, 5, CLR_CYAN },
    { 1, 6, CLR_YELLOW },
    { 1, 7, CLR_PALEGRAY },
    { 1, 8, CLR_WHITE },
    { 2, 1, CLR_DARKBLUE },
    { 2, 2, CLR_DARKRED },
    { 2, 3, CLR_DARKPINK },
    { 2, 4, CLR_DARKGREEN },
    { 2, 5, CLR_DARKCYAN },
    { 2, 6, CLR_BROWN },
    { 2, 7, CLR_DARKGRAY },
    { 2, 8, CLR_BLACK },
};

} // namespace

std::span<const PALETTECELL> ProgramPalette() { return palette; }
