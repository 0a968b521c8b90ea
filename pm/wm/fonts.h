// The fonts that windows draw with, looked up from PP_FONTNAMESIZE values,
// and the width of the lines drawn beside them.
#pragma once

#include <memory>
#include <string>

#include "window.h"

namespace pm {

// The window's font: its PP_FONTNAMESIZE, else its parents', else the
// default. The window keeps it (until it asks for another one).
const std::shared_ptr<Font>& FontFor(const Window& w);
// The font of a PP_FONTNAMESIZE value such as "10.Helv"; empty: the default.
std::shared_ptr<Font> FontNamed(const std::string& nameSize);
// The width in whole pels of every line the platform draws (borders, rims,
// outlines, focus marks): the fonts' scale from 96 dpi rounded to the
// nearest, halves up, and never under one pel: 1 below 144 dpi, 2 from 144,
// 3 from 240. SV_CXBORDER and SV_CYBORDER give it to the controls.
LONG LineWidth();

} // namespace pm
