// The fonts that windows draw with, looked up from PP_FONTNAMESIZE values.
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

} // namespace pm
