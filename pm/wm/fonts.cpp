// The fonts that windows draw with: PP_FONTNAMESIZE values such as "10.Helv"
// looked up once for each face, size and desktop text setting.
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

std::string fontFamilyFor(std::string_view face)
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
    const double pixels = std::max(1.0, std::round(points * dpi / 72.0));
    const std::string family = fontFamilyFor(face);
    const FontRendering rendering = Session::get().backend().fontRendering();
    static std::map<std::tuple<std::string, double, FontRendering>, std::shared_ptr<Font>> cache;
    auto& slot = cache[{ family, pixels, rendering }];
    if (!slot)
        slot = Font::open(family, pixels, rendering);
    return slot;
}

} // namespace pm
