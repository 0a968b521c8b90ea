// The fonts that windows draw with: PP_FONTNAMESIZE values such as "10.Helv"
// looked up once for each face, size and desktop text setting; and the width
// of lines, which scale with them.
#include "fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>
#include <tuple>

#include "font.h"
#include "session.h"

namespace pm {
namespace {

// A point is 1/72 inch at any resolution; PM's fonts and lines are drawn for
// 96 dpi.
constexpr double kPointsPerInch = 72;
constexpr double kDesignDpi = 96;

std::string FontFamilyFor(std::string_view face)
{
    // PM's face names, as fontconfig knows the same designs.
    if (face == "Helv" || face == "Helvetica")
        return "Helvetica";
    if (face == "Tms Rmn" || face == "Times New Roman")
        return "Times";
    if (face == "Courier" || face == "System Monospaced")
        return "monospace";
    if (face.empty() || face == "System Proportional" || face == "WarpSans")
        return "sans";
    return std::string(face);
}

} // namespace

[[gnu::hot]] const std::shared_ptr<Font>& FontFor(const Window& w)
{
    // Presentation parameters are inherited from the parent chain.
    auto& s = Session::get();
    const Window* cur = &w;
    while (cur && cur->fontNameSize.empty())
        cur = cur->parent == HWND_DESKTOP ? nullptr : s.find(cur->parent);
    static const std::string none;
    const std::string& nameSize = cur ? cur->fontNameSize : none;
    if (!w.font || w.fontFor != nameSize) {
        w.font = FontNamed(nameSize);
        w.fontFor = nameSize;
    }
    return w.font;
}

std::shared_ptr<Font> FontNamed(const std::string& nameSize)
{
    double points = 10;
    std::string face;
    if (auto dot = nameSize.find('.'); dot != std::string::npos) {
        points = std::max(1.0, std::atof(nameSize.substr(0, dot).c_str()));
        face = nameSize.substr(dot + 1);
    }
    const double dpi = Session::get().backend().dpi();
    const double pixels = std::max(1.0, std::round(points * dpi / kPointsPerInch));
    const std::string family = FontFamilyFor(face);
    const FontRendering rendering = Session::get().backend().fontRendering();
    static std::map<std::tuple<std::string, double, FontRendering>, std::shared_ptr<Font>> cache;
    auto& slot = cache[{ family, pixels, rendering }];
    if (!slot)
        slot = Font::open(family, pixels, rendering);
    return slot;
}

// Rounded to the nearest whole pel, halves up: 1 below 144 dpi, 2 from 144
// to 239, 3 from 240, 4 from 336. Halves go up because a scale of 1.5 (144
// dpi, the usual "150 per cent" desktop) is where one-pel rims first look
// hairline beside the grown text. Where a control's room inside its rims is
// too short for its marks at that width (a focused push button's at 144
// dpi), the control narrows the marks, never the rims
// (pm/controls/focus_mark.h).
LONG LineWidth()
{
    const double scale = Session::get().backend().dpi() / kDesignDpi;
    // A resolution that is no number, or lower than the design's, keeps one
    // pel; no desktop is so fine that a line should be wider than a
    // character. One worked out from a screen's millimetres may fall a hair
    // short of a half (143.6 dpi): that counts as the half.
    constexpr double kWidest = 32;
    constexpr double kHalf = 0.5;
    constexpr double kHair = 0.01;
    if (!(scale >= 1))
        return 1;
    return static_cast<LONG>(std::min(kWidest, std::floor(scale + kHalf + kHair)));
}

} // namespace pm
