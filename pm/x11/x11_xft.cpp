/*
 * Turns the text settings of the X resource database into a FontRendering. ReadXftRendering asks
 * its lookup for one resource at a time and hands each answer to the parser for that setting. The
 * parsers differ only in their tables: LookUp trims and lowercases the text, then wants a
 * whole-word match. A failed match travels back as nullopt, so one bad value leaves the other
 * settings untouched.
 */
#include "x11_xft.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace pm::x11 {
namespace {

std::string Normalised(std::string_view text)
{
    // Resource values keep whatever spaces followed the colon or ended the line.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The empty test must come first, since front() on an empty view is undefined. Text of nothing
    // but spaces ends up empty and then matches no name.
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    std::string out(text);
    // tolower is undefined for negative values, which bytes above 127 are where char is signed;
    // hence the cast.
    std::transform(out.begin(), out.end(), out.begin(),
        [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// The names in a table must be lowercase and without outer spaces, because only the text is
// normalised: " RGB " finds "rgb", but an entry "RGB" could never match.
template <typename T, std::size_t N>
std::optional<T> LookUp(std::string_view text, const std::array<std::pair<std::string_view, T>, N>& names)
{
    const std::string key = Normalised(text);
    for (const auto& [name, value] : names)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<bool> ParseXftBool(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, bool>, 8> names { {
        { "true", true }, { "yes", true }, { "on", true }, { "1", true },
        { "false", false }, { "no", false }, { "off", false }, { "0", false },
    } };
    return LookUp(text, names);
}

std::optional<HintStyle> ParseXftHintStyle(std::string_view text)
{
    // fontconfig's constants and their numbers.
    static constexpr std::array<std::pair<std::string_view, HintStyle>, 8> names { {
        { "hintnone", HintStyle::Off }, { "hintslight", HintStyle::Slight },
        { "hintmedium", HintStyle::Medium }, { "hintfull", HintStyle::Full },
        { "0", HintStyle::Off }, { "1", HintStyle::Slight }, { "2", HintStyle::Medium }, { "3", HintStyle::Full },
    } };
    return LookUp(text, names);
}

// "none" and "5" both give Grey, an explicit choice, while "0" is not in the table and gives
// nullopt.
std::optional<SubpixelOrder> ParseXftRgba(std::string_view text)
{
    // "unknown" (0) says nothing, like no value at all.
    static constexpr std::array<std::pair<std::string_view, SubpixelOrder>, 10> names { {
        { "none", SubpixelOrder::Grey }, { "rgb", SubpixelOrder::Rgb }, { "bgr", SubpixelOrder::Bgr },
        { "vrgb", SubpixelOrder::Vrgb }, { "vbgr", SubpixelOrder::Vbgr },
        { "5", SubpixelOrder::Grey }, { "1", SubpixelOrder::Rgb }, { "2", SubpixelOrder::Bgr },
        { "3", SubpixelOrder::Vrgb }, { "4", SubpixelOrder::Vbgr },
    } };
    return LookUp(text, names);
}

std::optional<LcdFilter> ParseXftLcdFilter(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, LcdFilter>, 8> names { {
        { "lcdnone", LcdFilter::Off }, { "lcddefault", LcdFilter::Default },
        { "lcdlight", LcdFilter::Light }, { "lcdlegacy", LcdFilter::Legacy },
        { "0", LcdFilter::Off }, { "1", LcdFilter::Default }, { "2", LcdFilter::Light }, { "3", LcdFilter::Legacy },
    } };
    return LookUp(text, names);
}

// The lookup must hold a callable, as an empty std::function throws when called.
FontRendering ReadXftRendering(const ResourceLookup& lookup)
{
    FontRendering r;
    if (auto v = lookup("Xft.antialias", "Xft.Antialias"))
        r.antialias = ParseXftBool(*v);
    if (auto v = lookup("Xft.hinting", "Xft.Hinting"))
        r.hinting = ParseXftBool(*v);
    if (auto v = lookup("Xft.hintstyle", "Xft.HintStyle"))
        r.hintStyle = ParseXftHintStyle(*v);
    if (auto v = lookup("Xft.rgba", "Xft.Rgba"))
        r.subpixelOrder = ParseXftRgba(*v);
    if (auto v = lookup("Xft.lcdfilter", "Xft.LcdFilter"))
        r.lcdFilter = ParseXftLcdFilter(*v);
    return r;
}

} // namespace pm::x11
