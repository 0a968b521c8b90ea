// The text room, pm/text: what the window manager needs to know about text
// and the program's pictures, with no window in sight.
//   font.h     fonts, text measuring and drawing, how glyphs are rasterised
//              (start reading here, at Font::open); glyph_table.cpp the
//              table of glyph images that cairo composites text from
//   utf8.cpp   UTF-8 and the locale's encoding: the one decoder and encoder,
//              declared in the public pm/utf8.h for every room
//   image.h    the program's bitmap and pointer resources as pixels
//   identity.cpp  the program's names and folders (the public pm/identity.h),
//              here because every room links this one
// The room sees only the public headers in pm/include/pm/; the window
// manager, the profile room and the backends link it.
//
// Fonts for text drawing: one fontconfig match for a face and size, with the
// font's fallback list for characters the face lacks, and per-character glyph
// data cached so that drawing a line of text costs no lookups after the first.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pm/backend.h"
#include "pm/utf8.h"

namespace pm {

class Font {
public:
    // family as fontconfig understands it ("sans", "Helvetica"); pixel size;
    // the desktop's text settings, which win over fontconfig's.
    static std::shared_ptr<Font> open(const std::string& family, double pixelSize, const FontRendering& desktop = {});
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Whether fontconfig has been asked for this font (a remembered answer
    // spares it until a character is missing from the remembered face).
    bool askedFontconfig() const;

    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int height() const { return ascent_ + descent_; }
    // Width in pels of the text, in the locale's encoding.
    int measure(std::string_view text);
    int measure(std::u32string_view chars);
    // Draws the text with its baseline's left end at (x, baseline), device
    // coordinates, in the current source of cr.
    void draw(cairo_t* cr, double x, double baseline, std::string_view text);
    void draw(cairo_t* cr, double x, double baseline, std::u32string_view chars);
    // The same, but only the glyphs whose ink reaches into [left, right)
    // across: for a drawing clipped to that band, the others add no pel.
    void draw(cairo_t* cr, double x, double baseline, std::u32string_view chars, double left, double right);
    // The pels where a character's glyph may put ink, from its pen position
    // on the baseline (y down); empty for a blank glyph.
    struct Ink {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    int advance(char32_t ch) { return glyphFor(ch).advance; }
    Ink ink(char32_t ch) { return glyphFor(ch).ink; }
    // The byte offsets at which each character of text starts, and its end.
    static std::vector<size_t> characterStarts(std::string_view text);

private:
    struct Glyph {
        int face = 0;            // index into faces_
        unsigned long index = 0; // glyph index in that face
        int advance = 0;         // pels
        Ink ink;
    };
    struct Face;

    Font() = default;
    const Glyph& glyphFor(char32_t ch)
    {
        if (ch < ascii_.size() && ascii_[ch])
            return *ascii_[ch];
        return lookUp(ch);
    }
    [[gnu::hot]] const Glyph& lookUp(char32_t ch);
    const Glyph& newGlyph(char32_t ch); // looked up for the first time
    Face* face(int index);
    void askFontconfig(); // once: the whole fallback list

    std::vector<std::unique_ptr<Face>> faces_; // [0] is the match; the rest open on demand
    std::unordered_map<char32_t, Glyph> glyphs_;
    // The glyphs of ASCII characters, found without hashing (they stay where
    // the map put them).
    std::array<const Glyph*, 128> ascii_ {};
    std::vector<cairo_glyph_t> run_; // reused by every drawing
    std::u32string decoded_;         // room for text in the locale's encoding, reused
    struct FontSet;
    std::unique_ptr<FontSet> set_;
    FontRendering desktop_;
    std::string family_;
    double pixelSize_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
};

// ---- how glyphs are rasterised
// What fontconfig's configuration itself says for a face: a field is set only
// where a rule set it, not where FcDefaultSubstitute filled in. `configured`
// is the request after FcConfigSubstitute, `defaulted` the same after
// FcDefaultSubstitute, `prepared` the face's FcFontRenderPrepare result (which
// carries the rules aimed at fonts).
FontRendering ConfiguredRendering(FcPattern* configured, FcPattern* defaulted, FcPattern* prepared);
// Every field set: the desktop's where it has one, else fontconfig's, else
// ours (grey antialiasing, slight hinting).
FontRendering ResolveRendering(const FontRendering& desktop, const FontRendering& configured);
// Cairo's options for a resolved rendering (hint metrics always on).
void ApplyRendering(cairo_font_options_t* options, const FontRendering& resolved);
// The same in a prepared pattern, which cairo's FreeType backend reads too
// (the LCD filter only from there).
void ApplyRendering(FcPattern* prepared, const FontRendering& resolved);

} // namespace pm
