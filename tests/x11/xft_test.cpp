// The desktop's text settings as the X backend reads them from Xft's
// resource strings.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "pm/backend.h"
#include "pm/x11/x11_xft.h"

namespace {

using pm::FontRendering;
using pm::HintStyle;
using pm::LcdFilter;
using pm::SubpixelOrder;

// Checks the parsers for single Xft values first, then ReadXftRendering, which gathers the
// settings through a lookup function the caller hands in. That lookup lets a map stand in for the
// server's resources, so no display is needed. Throughout, an empty optional means a value that
// was not understood, which is different from one that says off.
TEST(XftResources, BooleansReadLikeXft)
{
    // The row " ON\t" shows that case and surrounding blanks do not matter; "truest" and "o" show
    // that a word must match whole, not by its beginning.
    const struct {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        { "true", true }, { "True", true }, { "yes", true }, { "on", true }, { "1", true }, { " ON\t", true },
        { "false", false }, { "FALSE", false }, { "no", false }, { "off", false }, { "0", false },
        { "", std::nullopt }, { "maybe", std::nullopt }, { "2", std::nullopt }, { "truest", std::nullopt },
        { "o", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pm::x11::ParseXftBool(c.text), c.value) << '"' << c.text << '"';
}

TEST(XftResources, HintStylesSubpixelOrdersAndFiltersByNameOrNumber)
{
    // Names need their "hint" prefix, so "slight" alone is refused. Of the numbers, 3 is full and
    // 4 lies past the last style.
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintnone"), HintStyle::Off);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintslight"), HintStyle::Slight);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("HintMedium"), HintStyle::Medium);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintfull "), HintStyle::Full);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("3"), HintStyle::Full);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("slight"), std::nullopt);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("4"), std::nullopt);

    // "none" is an answer, grey, and so is its number 5. "unknown" and 0 give no value, which
    // leaves the order undecided.
    EXPECT_EQ(pm::x11::ParseXftRgba("none"), SubpixelOrder::Grey);
    EXPECT_EQ(pm::x11::ParseXftRgba("rgb"), SubpixelOrder::Rgb);
    EXPECT_EQ(pm::x11::ParseXftRgba("BGR"), SubpixelOrder::Bgr);
    EXPECT_EQ(pm::x11::ParseXftRgba("vrgb"), SubpixelOrder::Vrgb);
    EXPECT_EQ(pm::x11::ParseXftRgba("vbgr"), SubpixelOrder::Vbgr);
    EXPECT_EQ(pm::x11::ParseXftRgba("5"), SubpixelOrder::Grey);
    EXPECT_EQ(pm::x11::ParseXftRgba("unknown"), std::nullopt);
    EXPECT_EQ(pm::x11::ParseXftRgba("0"), std::nullopt);
    EXPECT_EQ(pm::x11::ParseXftRgba("rgba"), std::nullopt);

    EXPECT_EQ(pm::x11::ParseXftLcdFilter("lcdnone"), LcdFilter::Off);
    EXPECT_EQ(pm::x11::ParseXftLcdFilter("lcddefault"), LcdFilter::Default);
    EXPECT_EQ(pm::x11::ParseXftLcdFilter("lcdlight"), LcdFilter::Light);
    EXPECT_EQ(pm::x11::ParseXftLcdFilter("lcdlegacy"), LcdFilter::Legacy);
    EXPECT_EQ(pm::x11::ParseXftLcdFilter("default"), std::nullopt);
}

TEST(XftResources, EachSettingComesFromItsOwnResource)
{
    // The values mix numbers and words, and one is unreadable on purpose.
    const std::map<std::string, std::string> db {
        { "Xft.antialias", "0" }, { "Xft.hinting", "yes" }, { "Xft.hintstyle", "hintfull" },
        { "Xft.rgba", "bgr" }, { "Xft.lcdfilter", "nonsense" },
    };
    const FontRendering r = pm::x11::ReadXftRendering([&](const char* name, const char*) -> std::optional<std::string> {
        auto it = db.find(name);
        // The explicit optional is needed because the two branches of the conditional, nullopt and
        // a string, share no common type.
        return it == db.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(r.antialias, false);
    EXPECT_EQ(r.hinting, true);
    EXPECT_EQ(r.hintStyle, HintStyle::Full);
    EXPECT_EQ(r.subpixelOrder, SubpixelOrder::Bgr);
    // The unreadable filter stays unset without disturbing the four settings read beside it.
    EXPECT_EQ(r.lcdFilter, std::nullopt);

    // With every lookup empty, the result must equal a default FontRendering: no setting is made
    // up.
    const FontRendering none = pm::x11::ReadXftRendering([](const char*, const char*) { return std::nullopt; });
    EXPECT_EQ(none, FontRendering {});
}

} // namespace
