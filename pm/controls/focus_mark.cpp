// The focus mark's place (focus_mark.h): on each side of the ink, the room
// between it and the control's rim, shared out between the mark, its dots
// and the ground that keeps them apart.
#include "focus_mark.h"

#include <algorithm>

namespace pm {
namespace {

bool HasInk(const MarkRoom& r) { return r.inkLow < r.inkHigh; }

// The widest dots, up to a line, that leave the least gap between them and
// the ink on both sides of it, once the label stands in the middle.
LONG WidestDot(const MarkRoom& r, LONG line)
{
    if (!HasInk(r))
        return line;
    const LONG spare = (r.high - r.low) - (r.inkHigh - r.inkLow);
    return std::clamp(spare / 2 - LeastGap(line), LONG { 1 }, line);
}

struct Placed {
    LONG from = 0, to = 0; // the mark's outer edges
    LONG shift = 0;        // the label's
};

Placed Place(const MarkRoom& r, LONG dot, LONG line)
{
    Placed p { std::max(r.low, r.from), std::min(r.high, r.to) };
    if (!HasInk(r))
        return p;
    // Each side of the ink needs the dots and the gap inside them.
    const LONG need = dot + LeastGap(line);
    const LONG before = r.inkLow - r.low, after = r.high - r.inkHigh;
    if (before < need && after > need)
        p.shift = std::min(need - before, after - need);
    else if (after < need && before > need)
        p.shift = -std::min(need - after, before - need);
    const LONG inkLow = r.inkLow + p.shift, inkHigh = r.inkHigh + p.shift;
    // Where the look's place is too near the ink, the mark stands back from
    // it by the gap; the room's ends hold it in even where that is not far
    // enough, for a label that is wider than its control.
    p.from = std::max(r.low, std::min(r.from, inkLow - need));
    p.to = std::min(r.high, std::max(r.to, inkHigh + need));
    return p;
}

} // namespace

FocusMark LayFocusMark(const MarkRoom& across, const MarkRoom& down, LONG line)
{
    line = std::max<LONG>(1, line);
    FocusMark m;
    m.dot = std::min(WidestDot(across, line), WidestDot(down, line));
    const Placed x = Place(across, m.dot, line);
    const Placed y = Place(down, m.dot, line);
    m.left = x.from;
    m.right = x.to;
    m.top = y.from;
    m.bottom = y.to;
    m.labelDx = x.shift;
    m.labelDy = y.shift;
    return m;
}

LONG PressShift(const FocusMark& mark, LONG inkRight, LONG inkBottom, LONG line)
{
    line = std::max<LONG>(1, line);
    const LONG gap = LeastGap(line);
    const LONG right = mark.right - mark.dot - gap - (inkRight + mark.labelDx);
    const LONG down = mark.bottom - mark.dot - gap - (inkBottom + mark.labelDy);
    return std::clamp(std::min(right, down), LONG { 0 }, line);
}

} // namespace pm
