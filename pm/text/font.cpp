// Font matching (fontconfig), glyph lookup (FreeType through cairo) and the
// per-character fallback that lets CJK and other scripts show in any face.
#include "font.h"

#include "font_cache.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cwchar>
#include <utility>

namespace pm {
namespace {

// The options come from cairo's own allocator, so unique_ptr has to release them with cairo's
// destroy call, not with delete.
struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

} // namespace

// What fontconfig said of one request, in two independent halves: the remembered face from the
// cache, and the three results that askFontconfig fills. Either half may be empty, and both are
// present once a remembered face has turned out to lack a character. The faces borrow from these
// patterns, so the set lives as long as the Font.
struct Font::FontSet {
    bool asked = false;              // fontconfig has answered the request (the three below)
    FcPattern* configured = nullptr; // the request after the configuration's rules only
    FcPattern* pattern = nullptr;    // the request, substituted
    FcFontSet* sorted = nullptr;     // fallback order
    // The first face as the cache remembered it, while fontconfig has not
    // been asked; with what the configuration's rules said of its rendering.
    FcPattern* remembered = nullptr;
    FontRendering rememberedRendering;
    ~FontSet()
    {
        if (remembered)
            FcPatternDestroy(remembered);
        if (sorted)
            FcFontSetDestroy(sorted);
        if (pattern)
            FcPatternDestroy(pattern);
        if (configured)
            FcPatternDestroy(configured);
    }
};

// One opened face of the fallback list. A Face can exist with scaled null, which means that it
// could not be opened; code that draws or measures must test scaled and not just the pointer to
// the Face.
struct Font::Face {
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options;
    cairo_font_face_t* face = nullptr;
    cairo_scaled_font_t* scaled = nullptr;
    FcCharSet* charset = nullptr; // owned by the font set's pattern
    ~Face()
    {
        if (scaled)
            cairo_scaled_font_destroy(scaled);
        if (face)
            cairo_font_face_destroy(face);
    }
};

namespace {

// A value of one object that a pattern holds (its first).
std::optional<int> PatternInt(FcPattern* p, const char* object)
{
    // A null pattern reads like a pattern without the object, so SetByRule may pass on whatever
    // fontconfig returned.
    int value = 0;
    if (p && FcPatternGetInteger(p, object, 0, &value) == FcResultMatch)
        return value;
    return std::nullopt;
}

std::optional<bool> PatternBool(FcPattern* p, const char* object)
{
    FcBool value = FcFalse;
    if (p && FcPatternGetBool(p, object, 0, &value) == FcResultMatch)
        return value != FcFalse;
    return std::nullopt;
}

// Set by a rule: present after FcConfigSubstitute, or changed (or added) by
// a rule for fonts on the way from the defaulted request to the prepared face.
template <typename Get>
auto SetByRule(Get get, FcPattern* configured, FcPattern* defaulted, FcPattern* prepared, const char* object)
{
    // If the request after the configuration's rules holds a value, a rule put it there, and the
    // prepared face's value wins because font rules may have altered it. Otherwise the value
    // counts only where it differs from the defaulted request. For example, with nothing
    // configured, 3 defaulted and 1 prepared, a font rule said 1; with 3 in both, the 3 is merely
    // the default and the result is empty.
    const auto inPrepared = get(prepared, object);
    if (const auto requested = get(configured, object))
        return inPrepared ? inPrepared : requested;
    return inPrepared != get(defaulted, object) ? inPrepared : decltype(inPrepared) {};
}

// A number outside the four known styles becomes "not said", so that ResolveRendering puts its
// default there instead of an invalid enumerator reaching the tables in ApplyRendering.
std::optional<HintStyle> HintStyleOf(std::optional<int> v)
{
    if (!v)
        return std::nullopt;
    switch (*v) {
    case FC_HINT_NONE:
        return HintStyle::Off;
    case FC_HINT_SLIGHT:
        return HintStyle::Slight;
    case FC_HINT_MEDIUM:
        return HintStyle::Medium;
    case FC_HINT_FULL:
        return HintStyle::Full;
    default:
        return std::nullopt;
    }
}

// FC_RGBA_NONE is a real answer, grey, and must stay distinct from an empty result: grey from a
// rule is kept as the rule's word, whereas an empty result leaves the choice to ResolveRendering.
std::optional<SubpixelOrder> SubpixelOrderOf(std::optional<int> v)
{
    if (!v)
        return std::nullopt;
    switch (*v) {
    case FC_RGBA_NONE:
        return SubpixelOrder::Grey;
    case FC_RGBA_RGB:
        return SubpixelOrder::Rgb;
    case FC_RGBA_BGR:
        return SubpixelOrder::Bgr;
    case FC_RGBA_VRGB:
        return SubpixelOrder::Vrgb;
    case FC_RGBA_VBGR:
        return SubpixelOrder::Vbgr;
    default:
        return std::nullopt; // FC_RGBA_UNKNOWN: nobody knows, so nobody said
    }
}

// The filter follows the same convention as the hint style: an unknown number counts as no answer.
// FC_LCD_NONE is an answer, "no filter", and does not mean that the value is absent.
std::optional<LcdFilter> LcdFilterOf(std::optional<int> v)
{
    if (!v)
        return std::nullopt;
    switch (*v) {
    case FC_LCD_NONE:
        return LcdFilter::Off;
    case FC_LCD_DEFAULT:
        return LcdFilter::Default;
    case FC_LCD_LIGHT:
        return LcdFilter::Light;
    case FC_LCD_LEGACY:
        return LcdFilter::Legacy;
    default:
        return std::nullopt;
    }
}

// The old value must go first. FcPatternAdd appends to the object's list of values, and readers
// such as PatternInt take the value at position 0, so without the deletion the old one would still
// be found.
void ReplaceInt(FcPattern* p, const char* object, int value)
{
    FcPatternDel(p, object);
    FcPatternAddInteger(p, object, value);
}

void ReplaceBool(FcPattern* p, const char* object, bool value)
{
    FcPatternDel(p, object);
    FcPatternAddBool(p, object, value ? FcTrue : FcFalse);
}

} // namespace

FontRendering ConfiguredRendering(FcPattern* configuredPattern, FcPattern* defaulted, FcPattern* prepared)
{
    // Each field is judged alone, so a configuration that has a rule for antialiasing only leaves
    // the other four empty. The conversions run after SetByRule, because it compares raw
    // fontconfig values.
    FontRendering r;
    r.antialias = SetByRule(PatternBool, configuredPattern, defaulted, prepared, FC_ANTIALIAS);
    r.hinting = SetByRule(PatternBool, configuredPattern, defaulted, prepared, FC_HINTING);
    r.hintStyle = HintStyleOf(SetByRule(PatternInt, configuredPattern, defaulted, prepared, FC_HINT_STYLE));
    r.subpixelOrder = SubpixelOrderOf(SetByRule(PatternInt, configuredPattern, defaulted, prepared, FC_RGBA));
    r.lcdFilter = LcdFilterOf(SetByRule(PatternInt, configuredPattern, defaulted, prepared, FC_LCD_FILTER));
    return r;
}

FontRendering ResolveRendering(const FontRendering& desktop, const FontRendering& config)
{
    // The choice is made field by field, not between whole settings. If the desktop says only
    // "full hinting" and the configuration says "no antialiasing", the result has both, with the
    // built-in defaults for the rest.
    FontRendering r;
    r.antialias = desktop.antialias ? desktop.antialias : config.antialias.value_or(true);
    r.hinting = desktop.hinting ? desktop.hinting : config.hinting.value_or(true);
    r.hintStyle = desktop.hintStyle ? desktop.hintStyle : config.hintStyle.value_or(HintStyle::Slight);
    r.subpixelOrder
        = desktop.subpixelOrder ? desktop.subpixelOrder : config.subpixelOrder.value_or(SubpixelOrder::Grey);
    r.lcdFilter = desktop.lcdFilter ? desktop.lcdFilter : config.lcdFilter.value_or(LcdFilter::Default);
    return r;
}

void ApplyRendering(cairo_font_options_t* o, const FontRendering& r)
{
    // The value_or defaults here repeat those of ResolveRendering, so a rendering with empty
    // fields gives the same options as a resolved one.
    const SubpixelOrder order = r.subpixelOrder.value_or(SubpixelOrder::Grey);
    // Switched-off antialiasing wins over a sub-pixel order. Sub-pixel antialiasing needs both
    // antialiasing and an order other than grey; newGlyph later reads this mode back to decide how
    // far ink spreads.
    if (!r.antialias.value_or(true))
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    else if (order == SubpixelOrder::Grey)
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    else
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_SUBPIXEL);
    switch (order) {
    case SubpixelOrder::Grey:
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        break;
    case SubpixelOrder::Rgb:
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_RGB);
        break;
    case SubpixelOrder::Bgr:
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_BGR);
        break;
    case SubpixelOrder::Vrgb:
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_VRGB);
        break;
    case SubpixelOrder::Vbgr:
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_VBGR);
        break;
    }
    cairo_hint_style_t style = CAIRO_HINT_STYLE_SLIGHT;
    // Hinting that is switched off overrides the style: with hinting false and style Full the
    // result is still no hinting.
    if (!r.hinting.value_or(true))
        style = CAIRO_HINT_STYLE_NONE;
    else
        switch (r.hintStyle.value_or(HintStyle::Slight)) {
        case HintStyle::Off:
            style = CAIRO_HINT_STYLE_NONE;
            break;
        case HintStyle::Slight:
            style = CAIRO_HINT_STYLE_SLIGHT;
            break;
        case HintStyle::Medium:
            style = CAIRO_HINT_STYLE_MEDIUM;
            break;
        case HintStyle::Full:
            style = CAIRO_HINT_STYLE_FULL;
            break;
        }
    cairo_font_options_set_hint_style(o, style);
    // Hinted metrics make cairo round the font's metrics to whole device pixels, which suits a
    // Font that keeps its advances, ascent and descent as integers.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
}

void ApplyRendering(FcPattern* p, const FontRendering& r)
{
    // Cairo merges what the pattern says with the options, and some of the
    // pattern's values (no antialiasing, no hinting) win whatever the options
    // say; a pattern that says exactly what was resolved leaves no doubt.
    ReplaceBool(p, FC_ANTIALIAS, r.antialias.value_or(true));
    ReplaceBool(p, FC_HINTING, r.hinting.value_or(true));
    // These three tables are indexed by the enumerator's number, so their order must follow the
    // declarations of HintStyle, SubpixelOrder and LcdFilter. A new enumerator needs its entry
    // here, or the index runs past the table.
    static constexpr int styles[] = { FC_HINT_NONE, FC_HINT_SLIGHT, FC_HINT_MEDIUM, FC_HINT_FULL };
    ReplaceInt(p, FC_HINT_STYLE, styles[static_cast<int>(r.hintStyle.value_or(HintStyle::Slight))]);
    static constexpr int orders[] = { FC_RGBA_NONE, FC_RGBA_RGB, FC_RGBA_BGR, FC_RGBA_VRGB, FC_RGBA_VBGR };
    ReplaceInt(p, FC_RGBA, orders[static_cast<int>(r.subpixelOrder.value_or(SubpixelOrder::Grey))]);
    static constexpr int filters[] = { FC_LCD_NONE, FC_LCD_DEFAULT, FC_LCD_LIGHT, FC_LCD_LEGACY };
    ReplaceInt(p, FC_LCD_FILTER, filters[static_cast<int>(r.lcdFilter.value_or(LcdFilter::Default))]);
}

// The result has one more element than there are characters, so character i covers the bytes from
// starts[i] up to starts[i + 1]. In UTF-8, "a" followed by a two-byte letter gives 0, 1, 3; empty
// text gives just 0.
std::vector<size_t> Font::characterStarts(std::string_view text)
{
    std::vector<size_t> starts;
    if (LocaleIsUtf8()) {
        for (size_t i = 0; i < text.size(); ++i)
            if (!IsUtf8Continuation(text[i]))
                starts.push_back(i);
    } else {
        std::mbstate_t state {};
        size_t i = 0;
        while (i < text.size()) {
            starts.push_back(i);
            wchar_t wc = 0;
            const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
            // An invalid or incomplete sequence, or a null character, counts as a character of one
            // byte, so the loop moves on whatever the input. The conversion state is reset because
            // after a failure it is unspecified or holds half a character, which would spoil the
            // bytes that follow.
            if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
                state = {};
                ++i;
            } else {
                i += n;
            }
        }
    }
    starts.push_back(text.size());
    return starts;
}

namespace {

// Everything fontconfig's answers rest on, for the cache's check.
std::vector<std::string> AnswerDependsOn(FcPattern* prepared)
{
    // The candidates are listed whether or not they exist. Fontconfig names the files it did read,
    // but a configuration file created later would change its answer too, and the cache notices
    // that only if the missing path was recorded.
    std::vector<std::string> paths = fontcache::ConfigurationCandidates();
    for (FcStrList* list : { FcConfigGetConfigFiles(nullptr), FcConfigGetConfigDirs(nullptr),
             FcConfigGetFontDirs(nullptr) }) {
        if (!list)
            continue;
        // The strings belong to the list, so they are copied before FcStrListDone frees it.
        while (FcChar8* path = FcStrListNext(list))
            paths.emplace_back(reinterpret_cast<const char*>(path));
        FcStrListDone(list);
    }
    // The chosen font file joins the list as well, so a changed file makes the whole cache stale
    // and not just its own entry.
    FcChar8* file = nullptr;
    if (FcPatternGetString(prepared, FC_FILE, 0, &file) == FcResultMatch)
        paths.emplace_back(reinterpret_cast<const char*>(file));
    return paths;
}

} // namespace

// The result is a Font even when no font can be opened; it then has estimated metrics and draws
// nothing. The order is: try the cache, drop a remembered face that does not open, ask fontconfig
// if nothing is left, take the metrics from face 0, and store an answer that was newly obtained.
std::shared_ptr<Font> Font::open(const std::string& family, double pixelSize, const FontRendering& desktop)
{
    std::shared_ptr<Font> font(new Font());
    font->family_ = family;
    font->pixelSize_ = pixelSize;
    font->desktop_ = desktop;
    font->set_ = std::make_unique<FontSet>();
    // A remembered answer spares loading fontconfig's configuration; the
    // first character the remembered face lacks asks fontconfig after all.
    // The face is the file the entry vouches for, and one that does not open
    // (no font at all) is no answer either.
    const std::string cacheFile = fontcache::CacheFile();
    if (const auto entry = fontcache::Lookup(cacheFile, family, pixelSize)) {
        FcPattern* remembered = FcNameParse(reinterpret_cast<const FcChar8*>(entry->prepared.c_str()));
        FcChar8* file = nullptr;
        // Lookup has checked the file named by the entry, while cairo will open the file named
        // inside the pattern. The two must be the same, or the check would say nothing about the
        // face that is used.
        if (remembered && FcPatternGetString(remembered, FC_FILE, 0, &file) == FcResultMatch
            && entry->fontFile == reinterpret_cast<const char*>(file)) {
            font->set_->remembered = remembered;
            font->set_->rememberedRendering = entry->configured;
        } else if (remembered) {
            FcPatternDestroy(remembered);
        }
    }
    // face(0) keeps even a failed Face. Without clearing faces_, the call further down would get
    // that failure back and not open fontconfig's first choice. The remembered pattern is dropped
    // too, since while it is set face(0) prefers it.
    if (font->set_->remembered && !(font->face(0) && font->faces_[0]->scaled)) {
        font->faces_.clear();
        FcPatternDestroy(std::exchange(font->set_->remembered, nullptr));
    }
    // Taken after a failed face was discarded, so it tells whether the answer in use came from the
    // cache. Such an answer needs no second storing.
    const bool remembered = font->set_->remembered != nullptr;
    if (!remembered)
        font->askFontconfig();
    if (font->face(0) && font->faces_[0]->scaled) {
        cairo_font_extents_t extents {};
        cairo_scaled_font_extents(font->faces_[0]->scaled, &extents);
        // The small subtraction keeps a rounding error from adding a whole pel: 12.004 becomes 12,
        // while 12.3 still becomes 13.
        font->ascent_ = static_cast<int>(std::ceil(extents.ascent - 0.01));
        font->descent_ = static_cast<int>(std::ceil(extents.descent - 0.01));
        if (!remembered && !cacheFile.empty()) {
            // The face is prepared once more because the pattern that face(0) prepared was
            // overwritten with the resolved rendering, which includes the desktop's settings. The
            // cache must hold what the configuration says alone, as the desktop's settings may
            // differ next time. The sorted list has a first font here, or face(0) would have
            // returned null.
            FcPattern* prepared = FcFontRenderPrepare(nullptr, font->set_->pattern, font->set_->sorted->fonts[0]);
            FcChar8* file = nullptr;
            if (FcChar8* text = prepared ? FcNameUnparse(prepared) : nullptr) {
                if (FcPatternGetString(prepared, FC_FILE, 0, &file) == FcResultMatch)
                    fontcache::Store(cacheFile,
                        { family, pixelSize, reinterpret_cast<const char*>(text),
                            ConfiguredRendering(font->set_->configured, font->set_->pattern, prepared),
                            reinterpret_cast<const char*>(file) },
                        AnswerDependsOn(prepared));
                FcStrFree(text);
            }
            if (prepared)
                FcPatternDestroy(prepared);
        }
    } else {
        // With no usable face the line height is estimated from the size: 12 pixels give an ascent
        // of 10 (9.6 rounded up) and a descent of 3 (2.4 rounded up).
        font->ascent_ = static_cast<int>(std::ceil(pixelSize * 0.8));
        font->descent_ = static_cast<int>(std::ceil(pixelSize * 0.2));
    }
    return font;
}

// Runs its body once per Font. Callers may call it freely before they touch sorted, but must still
// test sorted for null, because the search can fail.
void Font::askFontconfig()
{
    if (set_->asked)
        return;
    // Set before the work, so a search that found nothing is not repeated for each further
    // character.
    set_->asked = true;
    static const bool initialised = FcInit();
    (void)initialised;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family_.c_str()));
    // A family name that fontconfig cannot parse becomes an empty request, which the
    // configuration's rules and defaults still turn into some font.
    if (!pattern)
        pattern = FcPatternCreate();
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize_);
    // The order matters to SetByRule. The copy is taken after the configuration's rules and before
    // the defaults, so whatever it contains was requested or set by a rule; after
    // FcDefaultSubstitute the two can no longer be told apart.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    set_->configured = FcPatternDuplicate(pattern);
    FcDefaultSubstitute(pattern);
    set_->pattern = pattern;
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list: fonts that add no character beyond those of the fonts before them are
    // left out, which keeps the fallback search in newGlyph short.
    set_->sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
}

// Defined here because the unique_ptr members need Face and FontSet to be complete types when they
// are destroyed, and the header only declares them.
Font::~Font() = default;

bool Font::askedFontconfig() const { return set_->asked; }

// Opens a face on its first use and hands out the same one afterwards. The result is null for a
// negative index or one past the fallback list. While a remembered pattern is set, index 0 means
// that face, even after fontconfig was asked; higher indexes refer to the sorted list.
Font::Face* Font::face(int index)
{
    const bool rememberedFace = index == 0 && set_->remembered;
    if (index < 0)
        return nullptr;
    if (!rememberedFace) {
        askFontconfig();
        if (!set_->sorted || index >= set_->sorted->nfont)
            return nullptr;
    }
    if (static_cast<size_t>(index) >= faces_.size())
        faces_.resize(static_cast<size_t>(index) + 1);
    if (!faces_[static_cast<size_t>(index)]) {
        auto f = std::make_unique<Face>();
        // A copy is needed because ApplyRendering rewrites the pattern and it is destroyed below,
        // whereas the remembered one must last: newGlyph reads its character set.
        FcPattern* prepared = rememberedFace ? FcPatternDuplicate(set_->remembered)
                                             : FcFontRenderPrepare(nullptr, set_->pattern, set_->sorted->fonts[index]);
        f->options.reset(cairo_font_options_create());
        if (prepared) {
            const FontRendering rendering = ResolveRendering(desktop_,
                rememberedFace ? set_->rememberedRendering
                               : ConfiguredRendering(set_->configured, set_->pattern, prepared));
            ApplyRendering(f->options.get(), rendering);
            ApplyRendering(prepared, rendering);
            f->face = cairo_ft_font_face_create_for_pattern(prepared);
            FcPatternGetCharSet(rememberedFace ? set_->remembered : set_->sorted->fonts[index], FC_CHARSET, 0,
                &f->charset);
            FcPatternDestroy(prepared);
        }
        if (f->face) {
            // The font matrix carries the pixel size and the other matrix is the identity, so
            // extents and advances come out directly in device pixels.
            cairo_matrix_t size {};
            cairo_matrix_t identity {};
            cairo_matrix_init_scale(&size, pixelSize_, pixelSize_);
            cairo_matrix_init_identity(&identity);
            f->scaled = cairo_scaled_font_create(f->face, &size, &identity, f->options.get());
            // On failure cairo returns an object in an error state, not null. It is turned into
            // null here, since that is what the callers test.
            if (cairo_scaled_font_status(f->scaled) != CAIRO_STATUS_SUCCESS) {
                cairo_scaled_font_destroy(f->scaled);
                f->scaled = nullptr;
            }
        }
        // Stored even when the face failed to open, so that it is not tried again for each
        // character.
        faces_[static_cast<size_t>(index)] = std::move(f);
    }
    return faces_[static_cast<size_t>(index)].get();
}

// The slow half of glyphFor: it serves characters outside ASCII, and an ASCII character before its
// first glyph is made.
[[gnu::hot]] const Font::Glyph& Font::lookUp(char32_t ch)
{
    if (auto it = glyphs_.find(ch); it != glyphs_.end())
        return it->second;
    return newGlyph(ch);
}

// Picks the face for a character, measures the glyph there and keeps the result for good. The
// remembered face is tried first, then the fallback list in order. The result is kept even if no
// face has the character, so the search through the list happens once per character.
const Font::Glyph& Font::newGlyph(char32_t ch)
{
    Glyph glyph;
    int chosen = -1;
    FcCharSet* remembered = nullptr;
    if (set_->remembered && FcPatternGetCharSet(set_->remembered, FC_CHARSET, 0, &remembered) == FcResultMatch
        && FcCharSetHasChar(remembered, ch))
        chosen = 0;
    // Returns at once if fontconfig has already answered. After a cached start, this is where the
    // first character that the remembered face lacks brings in the configuration.
    if (chosen < 0)
        askFontconfig();
    const int count = set_->sorted ? set_->sorted->nfont : 0;
    for (int i = 0; i < count && chosen < 0; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(set_->sorted->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch
            && FcCharSetHasChar(charset, ch))
            chosen = i;
    }
    if (chosen < 0)
        chosen = 0; // the primary face's missing-glyph box
    if (Face* f = face(chosen); f && f->scaled) {
        // The FreeType face is shared with cairo and may be used only between lock and unlock. The
        // lock can fail, and the index then stays 0, the missing glyph.
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(f->scaled)) {
            glyph.index = FT_Get_Char_Index(ft, ch);
            cairo_ft_scaled_font_unlock_face(f->scaled);
        }
        cairo_glyph_t g { glyph.index, 0, 0 };
        cairo_text_extents_t extents {};
        cairo_scaled_font_glyph_extents(f->scaled, &g, 1, &extents);
        // Rounded to whole pels, 7.6 to 8, so that measured widths and drawn positions add up from
        // the same integers.
        glyph.advance = static_cast<int>(std::lround(extents.x_advance));
        glyph.face = chosen;
        // A glyph without extent, such as a space, keeps its empty ink: draw skips it but still
        // moves the pen by its advance.
        if (extents.width > 0 && extents.height > 0) {
            // The rasteriser covers the pels that the outline's box touches;
            // a horizontal sub-pixel filter spreads them by a pel or so. A
            // vertical one's glyphs come out otherwise when drawn clipped,
            // so their ink is said to reach everywhere: such a line is always
            // drawn whole.
            int spread = 0;
            if (cairo_font_options_get_antialias(f->options.get()) == CAIRO_ANTIALIAS_SUBPIXEL) {
                const cairo_subpixel_order_t order = cairo_font_options_get_subpixel_order(f->options.get());
                spread = order == CAIRO_SUBPIXEL_ORDER_VRGB || order == CAIRO_SUBPIXEL_ORDER_VBGR ? 1 << 20 : 2;
            }
            const int spreadX = spread;
            const int spreadY = spread;
            // For example, a left bearing of 0.4 and a width of 6.3 with a spread of 2 give left 0
            // - 2 = -2 and right 7 + 2 = 9.
            glyph.ink = { static_cast<int>(std::floor(extents.x_bearing)) - spreadX,
                static_cast<int>(std::floor(extents.y_bearing)) - spreadY,
                static_cast<int>(std::ceil(extents.x_bearing + extents.width)) + spreadX,
                static_cast<int>(std::ceil(extents.y_bearing + extents.height)) + spreadY };
        }
    }
    // References to elements of an unordered_map survive a rehash, so the pointer in ascii_ and
    // the returned reference stay good as more glyphs are added.
    const Glyph& kept = glyphs_.emplace(ch, glyph).first->second;
    if (ch < ascii_.size())
        ascii_[ch] = &kept;
    return kept;
}

[[gnu::hot]] int Font::measure(std::string_view text)
{
    // decoded_ is shared by measure and draw, and run_ by the drawings, so one Font must not be
    // used from two threads at once.
    DecodeText(text, decoded_);
    return measure(decoded_);
}

[[gnu::hot]] int Font::measure(std::u32string_view chars)
{
    // The sum uses the same advances that move the pen in draw, so the width is the distance the
    // pen travels.
    int width = 0;
    for (char32_t ch : chars)
        width += glyphFor(ch).advance;
    return width;
}

void Font::draw(cairo_t* cr, double x, double baseline, std::string_view text)
{
    DecodeText(text, decoded_);
    draw(cr, x, baseline, decoded_);
}

void Font::draw(cairo_t* cr, double x, double baseline, std::u32string_view chars)
{
    // Infinite bounds let each glyph with ink pass the band test.
    draw(cr, x, baseline, chars, -HUGE_VAL, HUGE_VAL);
}

// Collects neighbouring glyphs of the same face into one run, so cairo is called once per run and
// not once per character. A run ends when a glyph to be drawn comes from another face, and at the
// end of the text.
void Font::draw(cairo_t* cr, double x, double baseline, std::u32string_view chars, double left, double right)
{
    auto& run = run_; // kept between drawings: no allocation per tick
    run.clear();
    int runFace = -1;
    auto flush = [&] {
        if (!run.empty() && runFace >= 0) {
            // If the face cannot be opened its glyphs are dropped, though their advances have
            // already moved the pen.
            if (Face* f = face(runFace); f && f->scaled) {
                cairo_set_scaled_font(cr, f->scaled);
                cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
            }
        }
        run.clear();
    };
    double pen = x;
    for (char32_t ch : chars) {
        const Glyph& g = glyphFor(ch);
        // Both comparisons are strict. At pen 10, ink from 1 to 8 covers 11 up to 18: a band that
        // starts at 18 or one that ends at 11 leaves the glyph out.
        const bool reaches = !g.ink.empty() && pen + g.ink.right > left && pen + g.ink.left < right;
        if (reaches) {
            // Blank glyphs and those outside the band do not get here, so a space from another
            // face does not split a run.
            if (g.face != runFace) {
                flush();
                runFace = g.face;
            }
            run.push_back(cairo_glyph_t { g.index, pen, baseline });
        }
        // Moves the pen for skipped glyphs too, or the ones after them would be drawn too far
        // left.
        pen += g.advance;
    }
    flush();
}

} // namespace pm
