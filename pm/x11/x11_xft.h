// The desktop's text settings as X resources carry them (Xft.antialias,
// Xft.hinting, Xft.hintstyle, Xft.rgba, Xft.lcdfilter), read the way Xft reads
// them: names or fontconfig's numbers, any case. A value that is neither
// leaves the setting to fontconfig.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pm/backend.h"

namespace pm::x11 {

std::optional<bool> ParseXftBool(std::string_view text);
std::optional<HintStyle> ParseXftHintStyle(std::string_view text);
std::optional<SubpixelOrder> ParseXftRgba(std::string_view text);
std::optional<LcdFilter> ParseXftLcdFilter(std::string_view text);

// A resource's value by name and class ("Xft.rgba", "Xft.Rgba"); nullopt when
// the database has none.
using ResourceLookup = std::function<std::optional<std::string>(const char* name, const char* resourceClass)>;
FontRendering ReadXftRendering(const ResourceLookup& lookup);

} // namespace pm::x11
