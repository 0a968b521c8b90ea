// The desktop's text settings: what fontconfig's own rules say, and which of
// it and the desktop's Xft resources (tests/x11/xft_test.cpp) wins.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "pm/text/font.h"

namespace {

using pm::FontRendering;
using pm::HintStyle;
using pm::LcdFilter;
using pm::SubpixelOrder;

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
