// The desktop's text settings: Xft's resource strings as the X backend reads
// them, what fontconfig's own rules say, and which of the two wins.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "pm/core/font.h"
#include "pm/x11/x11_xft.h"

namespace {

using pm::FontRendering;
using pm::HintStyle;
using pm::LcdFilter;
using pm::SubpixelOrder;

TEST(XftResources, BooleansReadLikeXft)
{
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
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintnone"), HintStyle::Off);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintslight"), HintStyle::Slight);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("HintMedium"), HintStyle::Medium);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("hintfull "), HintStyle::Full);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("3"), HintStyle::Full);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("slight"), std::nullopt);
    EXPECT_EQ(pm::x11::ParseXftHintStyle("4"), std::nullopt);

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
    const std::map<std::string, std::string> db {
        { "Xft.antialias", "0" }, { "Xft.hinting", "yes" }, { "Xft.hintstyle", "hintfull" },
        { "Xft.rgba", "bgr" }, { "Xft.lcdfilter", "nonsense" },
    };
    const FontRendering r = pm::x11::ReadXftRendering([&](const char* name, const char*) -> std::optional<std::string> {
        auto it = db.find(name);
        return it == db.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(r.antialias, false);
    EXPECT_EQ(r.hinting, true);
    EXPECT_EQ(r.hintStyle, HintStyle::Full);
    EXPECT_EQ(r.subpixelOrder, SubpixelOrder::Bgr);
    EXPECT_EQ(r.lcdFilter, std::nullopt);

    const FontRendering none = pm::x11::ReadXftRendering([](const char*, const char*) { return std::nullopt; });
    EXPECT_EQ(none, FontRendering {});
}

TEST(TextRendering, TheDesktopWinsThenFontconfigThenOurDefaults)
{
    FontRendering desktop;
    desktop.antialias = false;
    desktop.hintStyle = HintStyle::Medium;
    FontRendering config;
    config.antialias = true;
    config.hinting = false;
    config.subpixelOrder = SubpixelOrder::Rgb;
    const FontRendering r = pm::ResolveRendering(desktop, config);
    EXPECT_EQ(r.antialias, false);
    EXPECT_EQ(r.hintStyle, HintStyle::Medium);
    EXPECT_EQ(r.hinting, false);
    EXPECT_EQ(r.subpixelOrder, SubpixelOrder::Rgb);
    EXPECT_EQ(r.lcdFilter, LcdFilter::Default);

    const FontRendering defaults = pm::ResolveRendering({}, {});
    EXPECT_EQ(defaults.antialias, true);
    EXPECT_EQ(defaults.hinting, true);
    EXPECT_EQ(defaults.hintStyle, HintStyle::Slight);
    EXPECT_EQ(defaults.subpixelOrder, SubpixelOrder::Grey);
}

// Patterns built by hand: what fontconfig's rules set is told apart from
// what FcDefaultSubstitute fills in.
struct Patterns {
    FcPattern* configured = FcPatternCreate();
    FcPattern* defaulted = FcPatternCreate();
    FcPattern* prepared = FcPatternCreate();
    ~Patterns()
    {
        FcPatternDestroy(configured);
        FcPatternDestroy(defaulted);
        FcPatternDestroy(prepared);
    }
};

TEST(TextRendering, FontconfigCountsOnlyWhatItsRulesSet)
{
    Patterns p;
    // A rule for requests set antialiasing and the hint style; the defaults
    // then added hinting (and would add a full hint style); a rule for fonts
    // turned hinting off for this face and named an LCD filter.
    FcPatternAddBool(p.configured, FC_ANTIALIAS, FcFalse);
    FcPatternAddInteger(p.configured, FC_HINT_STYLE, FC_HINT_SLIGHT);
    for (FcPattern* q : { p.defaulted, p.prepared }) {
        FcPatternAddBool(q, FC_ANTIALIAS, FcFalse);
        FcPatternAddInteger(q, FC_HINT_STYLE, FC_HINT_SLIGHT);
    }
    FcPatternAddBool(p.defaulted, FC_HINTING, FcTrue);
    FcPatternAddBool(p.prepared, FC_HINTING, FcFalse);
    FcPatternAddInteger(p.prepared, FC_LCD_FILTER, FC_LCD_LIGHT);
    const FontRendering r = pm::ConfiguredRendering(p.configured, p.defaulted, p.prepared);
    EXPECT_EQ(r.antialias, false);
    EXPECT_EQ(r.hintStyle, HintStyle::Slight);
    EXPECT_EQ(r.hinting, false);
    EXPECT_EQ(r.lcdFilter, LcdFilter::Light);
    EXPECT_EQ(r.subpixelOrder, std::nullopt);

    Patterns onlyDefaults;
    FcPatternAddBool(onlyDefaults.defaulted, FC_HINTING, FcTrue);
    FcPatternAddInteger(onlyDefaults.defaulted, FC_HINT_STYLE, FC_HINT_FULL);
    FcPatternAddBool(onlyDefaults.prepared, FC_HINTING, FcTrue);
    FcPatternAddInteger(onlyDefaults.prepared, FC_HINT_STYLE, FC_HINT_FULL);
    FcPatternAddInteger(onlyDefaults.prepared, FC_RGBA, FC_RGBA_UNKNOWN);
    EXPECT_EQ(pm::ConfiguredRendering(onlyDefaults.configured, onlyDefaults.defaulted, onlyDefaults.prepared),
        FontRendering {});
}

TEST(TextRendering, ThePreparedPatternSaysExactlyWhatWasResolved)
{
    // Cairo reads the face's pattern as well as the options: a configured
    // "antialias: true" left in it must not survive the desktop's "off".
    FontRendering resolved = pm::ResolveRendering({ .antialias = false, .subpixelOrder = SubpixelOrder::Vbgr }, {});
    FcPattern* p = FcPatternCreate();
    FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    pm::ApplyRendering(p, resolved);
    FcBool aa = FcTrue;
    int rgba = -1;
    int style = -1;
    FcValue second {};
    EXPECT_EQ(FcPatternGetBool(p, FC_ANTIALIAS, 0, &aa), FcResultMatch);
    EXPECT_EQ(aa, FcFalse);
    EXPECT_EQ(FcPatternGet(p, FC_ANTIALIAS, 1, &second), FcResultNoId);
    EXPECT_EQ(FcPatternGetInteger(p, FC_RGBA, 0, &rgba), FcResultMatch);
    EXPECT_EQ(rgba, FC_RGBA_VBGR);
    EXPECT_EQ(FcPatternGetInteger(p, FC_HINT_STYLE, 0, &style), FcResultMatch);
    EXPECT_EQ(style, FC_HINT_SLIGHT);
    FcPatternDestroy(p);

    cairo_font_options_t* o = cairo_font_options_create();
    pm::ApplyRendering(o, resolved);
    EXPECT_EQ(cairo_font_options_get_antialias(o), CAIRO_ANTIALIAS_NONE);
    resolved.antialias = true;
    pm::ApplyRendering(o, resolved);
    EXPECT_EQ(cairo_font_options_get_antialias(o), CAIRO_ANTIALIAS_SUBPIXEL);
    EXPECT_EQ(cairo_font_options_get_subpixel_order(o), CAIRO_SUBPIXEL_ORDER_VBGR);
    resolved.hinting = false;
    pm::ApplyRendering(o, resolved);
    EXPECT_EQ(cairo_font_options_get_hint_style(o), CAIRO_HINT_STYLE_NONE);
    EXPECT_EQ(cairo_font_options_get_hint_metrics(o), CAIRO_HINT_METRICS_ON);
    cairo_font_options_destroy(o);
}

} // namespace
