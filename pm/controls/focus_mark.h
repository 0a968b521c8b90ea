// Where a control's dotted focus mark stands, how wide its dots are and how
// far its label gives way to it, from the pels that the label's ink covers.
// Start at LayFocusMark.
//
// Each control puts the mark where its 96-dpi look has it, measured in lines
// of the display (a push button's a line inside its bevel, a check box's
// round its label's text box). A line wider than a pel grows the rims and
// the bevel by whole lines, but the font grows by its own steps, so that
// place may come to lie too near the ink or past the rim. Then, in this
// order: the mark moves outwards, the label moves towards the side with
// room to spare, and the dots narrow to what the room allows (a pel at
// least). The rims and the bevel never give way.
#pragma once

#include "pm/pm.h"

namespace pm {

// One direction through a control (left to right, or top to bottom), in
// pels from its edge; ends are past the last pel.
struct MarkRoom {
    LONG low = 0, high = 0;       // the mark's outer edges stay within these
    LONG inkLow = 0, inkHigh = 0; // the label's ink at rest; none: inkLow >= inkHigh
    LONG from = 0, to = 0;        // the mark's outer edges as the look places them
};

struct FocusMark {
    LONG left = 0, top = 0, right = 0, bottom = 0; // the mark's outer edges
    LONG dot = 1;                                  // its dots' side, in pels
    LONG labelDx = 0, labelDy = 0;                 // the label moves by this at rest
};

// The ground that the mark keeps from the ink and from a rim: half a line
// (rounded down), which is none at one-pel lines, where the mark runs right
// above the capitals as PM's own 96-dpi buttons have it.
inline LONG LeastGap(LONG line) { return line / 2; }

// The mark for a label whose ink lies so across and down, with lines of
// `line` pels.
FocusMark LayFocusMark(const MarkRoom& across, const MarkRoom& down, LONG line);

// How far a press moves the label right and down: a line, or less where
// its ink would come nearer the mark than the least gap; not at all where
// there is no room (the sunken bevel shows the press). The ink's far ends
// are where the label was placed, before the mark moved it.
LONG PressShift(const FocusMark& mark, LONG inkRight, LONG inkBottom, LONG line);

} // namespace pm
